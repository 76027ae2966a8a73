// The front screens after the boot: the two company logos (sequence 2), the
// opening movie (3) and the title (4). Each Create answers a new sequence
// appended to the global sequence list, or null when memory runs out.
#pragma once

#include <cstdint>

class CNextSequence;

namespace CorpLogo {
CNextSequence* Create();
}
namespace Opening {
CNextSequence* Create();
}
namespace Title {
CNextSequence* Create();
}

// What these screens ask of the cockpit, the credit manager, the menus and
// the sound device. The default object answers as a game without those parts
// does (no join requests; credits from the game state's credit manager, none
// without one); tests and later parts install their own.
class IFrontScreenServices {
public:
    virtual ~IFrontScreenServices() = default;
    virtual int IsAnyJoinRequest();        // the game state's cockpit
    virtual void ClearJoinRequests();
    virtual void SetCockpitMode(int mode);
    virtual void SetCockpitVisible(int first, int second);  // through GameState's cockpit
    virtual int CreditOp(int slot, int side);  // the game state's credit manager, by slot
    virtual void ResetJoinState();  // the menus' join state
    virtual void SetSoundMute(bool mute);  // the sound device's mute flag
    virtual void PlaySound(int number);    // a sound of the application's bank
};
IFrontScreenServices& GetFrontScreenServices();
// Null restores the default object.
void SetFrontScreenServices(IFrontScreenServices* services);

// Process-wide flags of the front screens.
bool GetLogosSeen();
void SetLogosSeen(bool seen);
bool GetTitleEntryFlag();
void SetTitleEntryFlag(bool on);

// "data/movie/opening*.wmv" for a language; Korean and unknown languages
// play the English movie.
const char* OpeningMovieFor(int language);
