# Headless defaults for tests and CI (sourced). A test may override any of them.
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS=1
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export LIBGL_ALWAYS_SOFTWARE=1
export GALLIUM_DRIVER=${GALLIUM_DRIVER:-llvmpipe}
# Test runs of kd10 pace their frames by sleeping, not spinning.
export KD10_SLEEP_PACING=${KD10_SLEEP_PACING:-1}
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/xdg-runtime-$(id -u)}
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
