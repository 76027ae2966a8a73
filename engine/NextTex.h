// Textures: reference-counted named entries kept by the texture manager,
// loaded from DDS files or images in memory, created empty as render
// targets, or wrapping a texture that belongs to somebody else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx.h"

class INextTex {
public:
    virtual ~INextTex() = default;
    // Null outs are skipped.
    virtual void GetInfo(uint32_t* width, uint32_t* height, gfx::Format* format) = 0;
    virtual void SetToStage(int stage) = 0;
    virtual uint32_t Release() = 0;
    virtual gfx::Texture* GetTexture() = 0;
    virtual gfx::Texture* GetBaseTexture() = 0;
    virtual const char* GetName() = 0;
    virtual void SetTexture(gfx::Texture* external) = 0;
    virtual bool IsPlaceholder() = 0;
    virtual uint32_t AddRef() = 0;
};

class INextTexArray {
public:
    virtual ~INextTexArray() = default;
    virtual INextTex* Get(uint32_t index) = 0;
    virtual uint32_t GetCount() = 0;
    virtual uint32_t Release() = 0;
};

class INextTexManager {
public:
    virtual ~INextTexManager() = default;
    virtual uint32_t Count() = 0;
    virtual void Release() = 0;
    virtual INextTex* LoadFile(const char* path, bool share) = 0;
    // With share, a placeholder of that name is filled in place (its count
    // unchanged) and any other entry of that name is handed out (count raised).
    virtual INextTex* LoadFromMemory(const void* image, size_t size, const char* name, bool share) = 0;
    virtual INextTex* Create(uint32_t width, uint32_t height, uint32_t levels, gfx::Format format, uint32_t usage,
                             const char* name) = 0;
    virtual INextTex* CreatePlaceholder(const char* name) = 0;
    virtual INextTexArray* LoadArray(void* pack, size_t size, const char* name, bool share) = 0;
    virtual INextTex* CreateNamed(const char* name) = 0;
    virtual INextTex* Find(const char* name) = 0;
    // The device the textures are made on (their holders drop them with it).
    virtual gfx::Device* Device() const = 0;
};

constexpr uint32_t kNextTexUsageRenderTarget = 1;

class CNextTexManager;
class CNextTexArray;

class CNextTex final : public INextTex {
public:
    enum Flags : uint32_t {
        kArrayMember = 0x1,
        kArrayFirst = 0x2,
        kPlaceholder = 0x10,
        kExternal = 0x8000,
    };
    static constexpr size_t kNameSize = 256;

    void GetInfo(uint32_t* width, uint32_t* height, gfx::Format* format) override;
    void SetToStage(int stage) override;
    uint32_t Release() override;
    gfx::Texture* GetTexture() override { return texture_; }
    gfx::Texture* GetBaseTexture() override { return texture_; }
    const char* GetName() override { return name_; }
    void SetTexture(gfx::Texture* external) override;
    bool IsPlaceholder() override { return (flags_ & kPlaceholder) != 0; }
    uint32_t AddRef() override { return ++refCount_; }

    uint32_t RefCount() const { return refCount_; }
    uint32_t Flags() const { return flags_; }
    uint32_t ArrayCount() const { return arrayCount_; }
    uint32_t Levels() const { return levels_; }

private:
    friend class CNextTexManager;
    friend class CNextTexArray;

    CNextTex() = default;
    ~CNextTex() override;
    void SetName(const char* name);
    // Takes the texture (owned) and refreshes the size information.
    void Adopt(gfx::Texture* texture);
    void Refresh();
    void Unlink();

    char name_[kNameSize] = {};
    uint32_t width_ = 0, height_ = 0;
    gfx::Format format_ = gfx::Format::Unknown;
    uint32_t levels_ = 0;
    gfx::Texture* texture_ = nullptr;
    gfx::Device* device_ = nullptr;
    CNextTex* prev_ = nullptr;
    CNextTex* next_ = nullptr;
    uint32_t refCount_ = 0;
    uint32_t flags_ = 0;
    uint32_t arrayCount_ = 0;
    // The array this entry is a member of; an entry that goes clears its own
    // slot there, so a shared array never hands out a dead member.
    CNextTexArray* array_ = nullptr;
};

// One array object per loaded pack: loading it again with share hands out
// the same object, its count and every member's count raised.
class CNextTexArray final : public INextTexArray {
public:
    INextTex* Get(uint32_t index) override { return index < members_.size() ? members_[index] : nullptr; }
    uint32_t GetCount() override { return static_cast<uint32_t>(members_.size()); }
    // Releases every member once; returns the sum of their counts divided by
    // the member count. The object goes with its own last release.
    uint32_t Release() override;

private:
    friend class CNextTexManager;
    friend class CNextTex;
    CNextTexArray() = default;
    ~CNextTexArray() override;
    bool Intact() const;

    std::vector<CNextTex*> members_;
    uint32_t refCount_ = 1;
};

class CNextTexManager final : public INextTexManager {
public:
    // Null when memory runs out.
    static INextTexManager* Create(gfx::Device* device);

    uint32_t Count() override;
    void Release() override;
    INextTex* LoadFile(const char* path, bool share) override;
    INextTex* LoadFromMemory(const void* image, size_t size, const char* name, bool share) override;
    INextTex* Create(uint32_t width, uint32_t height, uint32_t levels, gfx::Format format, uint32_t usage,
                     const char* name) override;
    INextTex* CreatePlaceholder(const char* name) override;
    INextTexArray* LoadArray(void* pack, size_t size, const char* name, bool share) override;
    INextTex* CreateNamed(const char* name) override;
    INextTex* Find(const char* name) override;
    gfx::Device* Device() const override { return device_; }

private:
    explicit CNextTexManager(gfx::Device* device);
    ~CNextTexManager() override = default;
    CNextTex* NewEntry(const char* name);
    // Named entry (array members skipped) without raising its count.
    CNextTex* Lookup(const char* name) const;
    CNextTex* LookupArray(const char* name) const;
    // A texture with the image's levels; null for a bad image.
    gfx::Texture* MakeTexture(const uint8_t* image, size_t size, bool allLevels);

    gfx::Device* device_;
    CNextTex head_;
};
