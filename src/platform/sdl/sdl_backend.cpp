#include "platform/sdl/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/png_image.h"
#include "platform/sdl/sdl_keys.h"

namespace pc {

namespace {

constexpr int MAX_SCALE = 16;

class SdlBackend : public DisplayBackend {
public:
    ~SdlBackend() override {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool open(std::string& error) {
        // Our own SIGINT/SIGTERM handlers run the exit path.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        // The user may switch away and back; do not minimise on focus loss.
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            if ((!display || !*display) && (!wayland || !*wayland))
                error = "DISPLAY is not set";
            else
                error = std::string("SDL: ") + SDL_GetError();
            return false;
        }
        SDL_Rect usable{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
        const int scale = chooseScale(usable.w, usable.h, std::getenv("ZELT_SCALE"));
        window_ = SDL_CreateWindow("ZELT", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, SCREEN_WIDTH * scale,
                                   SCREEN_HEIGHT * scale, SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) return fail(error);
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) return fail(error);
        // Whole-factor scaling also in full screen: crisp blocks, centred.
        SDL_RenderSetLogicalSize(renderer_, SCREEN_WIDTH, SCREEN_HEIGHT);
        SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH,
                                     SCREEN_HEIGHT);
        if (!texture_) return fail(error);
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
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
            const std::uint8_t* fb = frameBuffer();
            for (int y = 0; y < SCREEN_HEIGHT; ++y) {
                auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
                const std::uint8_t* src = fb + static_cast<std::size_t>(y) * SCREEN_WIDTH;
                for (int x = 0; x < SCREEN_WIDTH; ++x) row[x] = argb_[src[x] & 15];
            }
            SDL_UnlockTexture(texture_);
        }
        redraw();
    }

private:
    bool fail(std::string& error) {
        error = std::string("SDL: ") + SDL_GetError();
        return false;
    }

    void redraw() {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    void toggleFullScreen() {
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        redraw();
    }

    void saveScreen() {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char name[64];
        std::strftime(name, sizeof name, "zelt-%Y%m%d-%H%M%S.png", &local);
        std::string error;
        if (!writeScreenPng(name, error)) std::fprintf(stderr, "zelt: cannot save %s: %s\n", name, error.c_str());
    }

    void queue(const std::vector<KeyStroke>& keys) {
        for (const KeyStroke& k : keys) queueKey(k.code, k.shift);
    }

    void handle(const SDL_Event& ev) {
        switch (ev.type) {
            case SDL_QUIT: requestExit();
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
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET: present(); return;
            default: return;
        }
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::array<std::uint32_t, 16> argb_{};
    sdl::KeyTranslator keys_;
};

}  // namespace

int chooseScale(int usableWidth, int usableHeight, const char* requested) {
    if (requested && *requested) {
        int n = 0;
        const char* end = requested + std::strlen(requested);
        const auto [p, ec] = std::from_chars(requested, end, n);
        if (ec == std::errc() && p == end && n >= 1 && n <= MAX_SCALE) return n;
    }
    const int fit = std::min(usableWidth / SCREEN_WIDTH, usableHeight / SCREEN_HEIGHT);
    return std::clamp(fit, 1, MAX_SCALE);
}

std::unique_ptr<DisplayBackend> makeSdlBackend(std::string& error) {
    auto backend = std::make_unique<SdlBackend>();
    if (!backend->open(error)) return nullptr;
    return backend;
}

}  // namespace pc
