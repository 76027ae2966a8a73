// Motion events: for one motion of a fighter model, records keyed by frame
// that the fighter looks up while the motion plays (value1 is the face key).
// Read from "MEB " files in a binary or a comma-separated text form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One record, also the 40-byte binary record.
struct MotionEventRecord {
    int32_t frame = 0;
    uint32_t spare = 0;  // not read; copied along
    int64_t value1 = 0;  // a name packed as 8 characters, or a number
    int64_t value2 = 0;
    int64_t value3 = 0;
    int64_t value4 = 0;
};

class CMotionEventData {
public:
    virtual ~CMotionEventData() = default;
    std::vector<MotionEventRecord> records;
};

class CMotionEvent {
public:
    static constexpr size_t kHeaderSize = 16;
    static constexpr size_t kRecordSize = 40;

    virtual ~CMotionEvent() = default;

    // Binary when the buffer starts with "MEB ", else the text form (whose
    // list is emptied first). 0, or -1 for a bad file.
    int Load(const void* buffer, size_t size);
    // Appends the records. -1 (nothing changed) for a wrong magic, a version
    // other than 1, a table running past the buffer or a list index other
    // than 0 (the object has one list).
    int LoadBinary(const void* buffer, size_t size);
    // One text line; a line naming a list other than 0 is skipped.
    void ParseLine(const char* line, size_t length);

    // The record in force at the frame, or null (list other than 0, empty
    // list, or a frame before the first record).
    const MotionEventRecord* FindAtFrame(uint32_t list, uint32_t frame) const;

    size_t Count() const { return data_.records.size(); }
    const MotionEventRecord* Record(size_t i) const {
        return i < data_.records.size() ? &data_.records[i] : nullptr;
    }

private:
    CMotionEventData data_;
};
