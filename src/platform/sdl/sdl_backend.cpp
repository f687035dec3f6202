#include "platform/sdl/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <ctime>
#include <vector>

#include "platform/exit_path.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/png_image.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/x11_loss.h"

namespace pc {

namespace {

constexpr int MAX_SCALE = 16;

class SdlBackend : public DisplayBackend {
public:
    ~SdlBackend() override {
        if (frame_) SDL_FreeSurface(frame_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool open(std::string& error) {
        // Our own SIGINT/SIGTERM handlers run the exit path.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The user may switch away and back; do not minimise on focus loss.
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        // Without a desktop SDL would fall back to a console or an
        // off-screen driver, where nobody sees the window; an explicit
        // SDL_VIDEODRIVER is the user's choice.
        const auto set = [](const char* name) {
            const char* v = std::getenv(name);
            return v && *v;
        };
        if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
            error = "DISPLAY is not set";
            return false;
        }
        if (!initVideo(set("DISPLAY"), set("WAYLAND_DISPLAY"), set("SDL_VIDEODRIVER"))) {
            const char* display = std::getenv("DISPLAY");
            error = std::string("cannot open display ") + (display && *display ? display : "") + " (SDL: " +
                    SDL_GetError() + ")";
            return false;
        }
        SDL_Rect usable{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
        const ScaleChoice choice = chooseScale(usable.w, usable.h, std::getenv("ZELT_SCALE"));
        if (!choice.note.empty()) std::fprintf(stderr, "%s\n", choice.note.c_str());
        const int scale = choice.scale;
        window_ = SDL_CreateWindow("ZELT", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, SCREEN_WIDTH * scale,
                                   SCREEN_HEIGHT * scale, SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) return fail(error);
        // On X11 the window's pixels go straight to the server (shared
        // memory); an OpenGL path costs a full-screen draw per change, which
        // is heavy on software GL.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && std::strcmp(driver, "x11") == 0) {
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            watchX11Connection();
        }
        frame_ = SDL_CreateRGBSurfaceWithFormat(0, SCREEN_WIDTH, SCREEN_HEIGHT, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!frame_) return fail(error);
        if (!SDL_GetWindowSurface(window_)) return fail(error);
        SDL_StartTextInput();
        for (std::size_t i = 0; i < VGA_PALETTE.size(); ++i) argb_[i] = 0xFF000000u | VGA_PALETTE[i];
        present();
        return true;
    }

    void pumpEvents(int timeoutMs, bool) override {
        SDL_Event ev;
        if (timeoutMs > 0) {
            if (SDL_WaitEventTimeout(&ev, timeoutMs) == 1) handle(ev);
        }
        // Whatever else arrived with it; then back to the program.
        while (SDL_PollEvent(&ev) == 1) handle(ev);
    }

    void present() override {
        // Only the rows that changed since the last upload are converted and
        // sent: a blinking cursor touches a few rows, not the whole screen.
        const std::uint8_t* fb = frameBuffer();
        int first = -1;
        int last = -1;
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * SCREEN_WIDTH;
            if (!uploaded_ || std::memcmp(fb + at, shown_.data() + at, SCREEN_WIDTH) != 0) {
                if (first < 0) first = y;
                last = y;
            }
        }
        if (first < 0) return;
        const SDL_Rect rows{0, first, SCREEN_WIDTH, last - first + 1};
        if (SDL_MUSTLOCK(frame_)) SDL_LockSurface(frame_);
        for (int y = first; y <= last; ++y) {
            const std::uint8_t* src = fb + static_cast<std::size_t>(y) * SCREEN_WIDTH;
            auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(frame_->pixels) +
                                                         static_cast<std::size_t>(y) * static_cast<std::size_t>(frame_->pitch));
            for (int x = 0; x < SCREEN_WIDTH; ++x) out[x] = argb_[src[x] & 15];
        }
        if (SDL_MUSTLOCK(frame_)) SDL_UnlockSurface(frame_);
        std::memcpy(shown_.data() + static_cast<std::size_t>(first) * SCREEN_WIDTH,
                    fb + static_cast<std::size_t>(first) * SCREEN_WIDTH,
                    static_cast<std::size_t>(rows.h) * SCREEN_WIDTH);
        uploaded_ = true;
        show(rows);
    }

private:
    // Only the desktop's own drivers (X11, Wayland) unless the user named one.
    static bool initVideo(bool x11, bool wayland, bool userChoice) {
        if (userChoice) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        for (const auto& [wanted, driver] : {std::pair{x11, "x11"}, std::pair{wayland, "wayland"}}) {
            if (!wanted) continue;
            SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        }
        return false;
    }

    bool fail(std::string& error) {
        error = std::string("SDL: ") + SDL_GetError();
        return false;
    }

    // Copies rows of the frame to the window, scaled by a whole factor and
    // centred (the window is larger in full screen).
    void show(const SDL_Rect& rows) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) return;
        const int scale = std::max(1, std::min(surface->w / SCREEN_WIDTH, surface->h / SCREEN_HEIGHT));
        const int ox = (surface->w - SCREEN_WIDTH * scale) / 2;
        const int oy = (surface->h - SCREEN_HEIGHT * scale) / 2;
        SDL_Rect src = rows;
        if (surface != lastSurface_ || surface->w != lastW_ || surface->h != lastH_) {
            // A new or resized window: borders black, all rows again.
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            src = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
            lastSurface_ = surface;
            lastW_ = surface->w;
            lastH_ = surface->h;
        }
        SDL_Rect dst{ox + src.x * scale, oy + src.y * scale, src.w * scale, src.h * scale};
        SDL_BlitScaled(frame_, &src, surface, &dst);
        if (src.w == SCREEN_WIDTH && src.h == SCREEN_HEIGHT)
            SDL_UpdateWindowSurface(window_);
        else
            SDL_UpdateWindowSurfaceRects(window_, &dst, 1);
    }

    void redraw() {
        lastSurface_ = nullptr;
        show({0, 0, SCREEN_WIDTH, SCREEN_HEIGHT});
    }

    void toggleFullScreen() {
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        redraw();
    }

    // The outcome goes to the window's title as well as stderr: in a desktop
    // session nobody sees stderr, and the screen itself belongs to the
    // program (a box drawn on it would be in the program's pictures and
    // pixels). In full screen the title is hidden; the next PrintScreen out
    // of full screen shows it again.
    void saveScreen() {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::string name;
        std::string error;
        std::string title;
        if (saveScreenCapture("", local, name, error)) {
            title = "ZELT - screen saved as " + name;
        } else {
            title = "ZELT - screen NOT saved: " + name + ": " + error;
            std::fprintf(stderr, "zelt: cannot save %s: %s\n", name.c_str(), error.c_str());
        }
        SDL_SetWindowTitle(window_, title.c_str());
    }

    void queue(const std::vector<KeyStroke>& keys) {
        for (const KeyStroke& k : keys) queueKey(k.code, k.shift);
    }

    void handle(const SDL_Event& ev) {
        switch (ev.type) {
            // The request only: the exit path runs once this pump has
            // returned, so nothing destroys this backend inside its frame.
            case SDL_QUIT: requestExit(EXIT_CODE_OK); return;
            case SDL_KEYDOWN: {
                const SDL_Keysym& ks = ev.key.keysym;
                if (ks.scancode == SDL_SCANCODE_F11) {
                    if (!ev.key.repeat) toggleFullScreen();
                    return;
                }
                if (ks.scancode == SDL_SCANCODE_PRINTSCREEN) {
                    if (!ev.key.repeat) saveScreen();
                    return;
                }
                queue(keys_.keyDown(ks.scancode, ks.sym, ks.mod));
                return;
            }
            case SDL_KEYUP: queue(keys_.keyUp(ev.key.keysym.scancode)); return;
            case SDL_TEXTINPUT: queue(keys_.textInput(ev.text.text)); return;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    redraw();
                return;
            default: return;
        }
    }

    SDL_Window* window_ = nullptr;
    SDL_Surface* frame_ = nullptr;  // the screen in ARGB, as last presented
    SDL_Surface* lastSurface_ = nullptr;
    int lastW_ = 0;
    int lastH_ = 0;
    std::array<std::uint32_t, 16> argb_{};
    std::vector<std::uint8_t> shown_ = std::vector<std::uint8_t>(SCREEN_WIDTH * SCREEN_HEIGHT);  // as uploaded
    bool uploaded_ = false;
    sdl::KeyTranslator keys_;
};

}  // namespace

ScaleChoice chooseScale(int usableWidth, int usableHeight, const char* requested) {
    const int fit = std::clamp(std::min(usableWidth / SCREEN_WIDTH, usableHeight / SCREEN_HEIGHT), 1, MAX_SCALE);
    ScaleChoice choice{fit, ""};
    if (!requested || !*requested) return choice;
    int n = 0;
    const char* end = requested + std::strlen(requested);
    const auto [p, ec] = std::from_chars(requested, end, n);
    const std::string area = std::to_string(usableWidth) + " x " + std::to_string(usableHeight);
    if (ec != std::errc() || p != end || n < 1 || n > MAX_SCALE) {
        choice.note = std::string("zelt: ZELT_SCALE=") + requested + " is not a whole number from 1 to " +
                      std::to_string(MAX_SCALE) + ": scale " + std::to_string(fit) + " used";
    } else if (n > fit) {
        choice.note = "zelt: ZELT_SCALE=" + std::to_string(n) + " does not fit the screen (" + area +
                      "): scale " + std::to_string(fit) + " used";
    } else {
        choice.scale = n;
    }
    return choice;
}

std::unique_ptr<DisplayBackend> makeSdlBackend(std::string& error) {
    auto backend = std::make_unique<SdlBackend>();
    if (!backend->open(error)) return nullptr;
    return backend;
}

}  // namespace pc
