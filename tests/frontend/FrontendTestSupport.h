// Fixtures of the front-end tests: the kit's window skin and a global UTF-16
// message table with the kit's message font, on the null device or on GL.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/MessageData.h"
#include "engine/NextGraphic.h"
#include "engine/NextTex.h"
#include "frontend/widgets/Window.h"
#include "tools/kit/FontWriter.h"
#include "tools/kit/MessageWriter.h"
#include "tools/kit/WindowSkinWriter.h"

namespace fetest {

inline bool BuildKitSkin(CNextGraphic* graphic) {
    kit::Bytes skin = kit::WriteWindowSkin();
    return kdcs::scn::BuildWindowSkin(graphic, skin.data(), skin.size());
}

// The global table holds texts; the message font is the kit's Latin font,
// drawn from its atlas when a graphic is given.
class Messages {
public:
    Messages(CNextGraphic* graphic, const std::vector<std::u16string>& texts) {
        const kit::Bytes table = kit::WriteUnicodeMessageTable(texts);
        kdcs::GetUnicodeMessageData().SetMessageFile(table.data(), table.size());
        kdcs::GetUnicodeMessageData().Relocate();
        font_ = kit::MakeMessageFont(16);
        if (graphic && graphic->TexManager())
            texture_ = graphic->TexManager()->LoadFromMemory(font_.texture.data(), font_.texture.size(), "font", false);
        EXPECT_EQ(0, kdcs::GetMessageFont().Load(texture_, font_.glyphs.data(), font_.glyphs.size()));
    }
    ~Messages() {
        kdcs::ReleaseMessageTables();
        if (texture_) texture_->Release();
    }
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;

private:
    kit::MessageFontFiles font_;
    INextTex* texture_ = nullptr;
};

}  // namespace fetest
