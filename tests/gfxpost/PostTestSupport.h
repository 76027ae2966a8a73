// The post effects' three textures served through the loader from a
// temporary archive, as the game finds them in "data/common".
#pragma once

#include <memory>
#include <string>

#include "engine/NextFile.h"
#include "platform/os.h"
#include "tests/support/TestSupport.h"
#include "tools/kit/ArchiveWriter.h"
#include "tools/kit/DistortionTextures.h"

namespace posttest {

class DistortionArchive {
public:
    // With textures false the archive holds none of them.
    bool Start(bool textures = true) {
        if (textures)
            for (const kit::NamedFile& f : kit::DistortionTextureFiles())
                if (!writer_.Add("data/common/" + f.name, f.bytes)) return false;
        if (!writer_.Add("data/common/other.bin", kit::Bytes{1, 2, 3}) || !writer_.Write(dir_.Path())) return false;
        table_ = std::make_unique<kit::LoaderTable>(writer_);
        saved_ = plat::CurrentDirectory();
        if (!plat::SetCurrentDirectory(dir_.Path())) return false;
        NextFile::SetArchiveTable(table_->Get());
        if (NextFile::Start(16) != 0) return false;
        NextFile::OpenArchives();
        started_ = true;
        return true;
    }
    ~DistortionArchive() {
        if (!started_) return;
        NextFile::Shutdown();
        NextFile::SetArchiveTable(nullptr);
        plat::SetCurrentDirectory(saved_);
    }

private:
    kdtest::TempDir dir_{"post"};
    kit::ArchiveWriter writer_;
    std::unique_ptr<kit::LoaderTable> table_;
    std::string saved_;
    bool started_ = false;
};

}  // namespace posttest
