// Files served to the loader from archives written into a temporary folder:
// Add the members, Start writes the archives, makes their folder the working
// directory and starts the loader on them; the destructor undoes all three.
// Header-only: the tests that use it link the content kit.
#pragma once

#include <memory>
#include <string>

#include "engine/NextFile.h"
#include "platform/os.h"
#include "tests/support/TestSupport.h"
#include "tools/kit/ArchiveWriter.h"

namespace kdtest {

class ServedArchive {
public:
    explicit ServedArchive(const std::string& tag) : dir_(tag) {}
    ServedArchive(const ServedArchive&) = delete;
    ServedArchive& operator=(const ServedArchive&) = delete;
    ~ServedArchive() {
        if (started_) {
            NextFile::Shutdown();
            NextFile::SetArchiveTable(nullptr);
        }
        if (entered_) plat::SetCurrentDirectory(saved_);
    }

    bool Add(const std::string& name, const kit::Bytes& bytes) { return writer_.Add(name, bytes); }

    bool Start(int ringSize = 16) {
        if (!writer_.Write(dir_.Path())) return false;
        table_ = std::make_unique<kit::LoaderTable>(writer_);
        saved_ = plat::CurrentDirectory();
        if (!plat::SetCurrentDirectory(dir_.Path())) return false;
        entered_ = true;
        NextFile::SetArchiveTable(table_->Get());
        if (NextFile::Start(ringSize) != 0) return false;
        NextFile::OpenArchives();
        started_ = true;
        return true;
    }

    const TempDir& Dir() const { return dir_; }

private:
    TempDir dir_;
    kit::ArchiveWriter writer_;
    std::unique_ptr<kit::LoaderTable> table_;
    std::string saved_;
    bool entered_ = false;
    bool started_ = false;
};

}  // namespace kdtest
