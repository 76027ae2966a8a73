/*
 * Packs sound images by passing the list straight to MakeBlob.
 */
#include "tools/kit/SoundBankWriter.h"

#include "tools/kit/BlobWriter.h"

namespace kit {

Bytes MakeSoundBank(const std::vector<Bytes>& waveImages) { return MakeBlob(waveImages); }

}  // namespace kit
