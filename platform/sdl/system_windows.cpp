#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <io.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frame_timer.h"
#include "platform/sdl/system.h"

// Windows 10 1803's flag, newer than mingw's headers.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace platform::os {
namespace {

constexpr const char* program = "winter-night";

std::wstring widen(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(size_t(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), size);
  return wide;
}

std::string narrow(std::wstring_view wide) {
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(size_t(size > 0 ? size : 0), '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(), size, nullptr,
                        nullptr);
  return text;
}

// The system's message for an error code, as the C library's are: no full stop, no line end.
std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const std::unique_ptr<wchar_t, decltype(&LocalFree)> owned(buffer, LocalFree);
  std::wstring_view text(buffer, buffer != nullptr ? length : 0);
  while (!text.empty() && (std::iswspace(text.back()) || text.back() == L'.'))
    text.remove_suffix(1);
  if (text.empty()) return "system error " + std::to_string(code);
  return narrow(text);
}

struct CloseHandleDeleter {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, CloseHandleDeleter>;

// Ticks on the performance counter; a wait is on a waitable timer and on an event that
// interrupt() sets (manual-reset, so that it stays set). A high-resolution timer wakes near its
// due time whatever the system's timer period; an ordinary one only at the period's ticks, so the
// period is 1 ms while such a clock lives.
class WaitableTickClock final : public TickClock {
 public:
  // Null when the system gives no timer or event.
  static std::shared_ptr<TickClock> make() {
    Handle interrupted(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Handle timer(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS));
    const bool high_resolution = timer != nullptr;
    if (!high_resolution) timer.reset(CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
    if (interrupted == nullptr || timer == nullptr) return nullptr;
    return std::make_shared<WaitableTickClock>(std::move(timer), std::move(interrupted),
                                               !high_resolution);
  }

  WaitableTickClock(Handle timer, Handle interrupted, bool sets_period)
      : timer_(std::move(timer)), interrupted_(std::move(interrupted)), sets_period_(sets_period) {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    frequency_ = value.QuadPart;
    QueryPerformanceCounter(&value);
    start_ = value.QuadPart;
    if (sets_period_) timeBeginPeriod(1);
  }
  ~WaitableTickClock() override {
    if (sets_period_) timeEndPeriod(1);
  }
  WaitableTickClock(const WaitableTickClock&) = delete;
  WaitableTickClock& operator=(const WaitableTickClock&) = delete;

  std::chrono::nanoseconds now() override {
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    const int64_t counts = value.QuadPart - start_;
    // In two parts, so that counts * 10^9 cannot overflow.
    return std::chrono::seconds(counts / frequency_) +
           std::chrono::nanoseconds((counts % frequency_) * 1'000'000'000 / frequency_);
  }

  bool sleep_until(std::chrono::nanoseconds deadline) override {
    // The timer may fire a little before the counter reaches the deadline: then again.
    for (;;) {
      if (WaitForSingleObject(interrupted_.get(), 0) == WAIT_OBJECT_0) return false;
      const std::chrono::nanoseconds left = deadline - now();
      if (left <= std::chrono::nanoseconds::zero()) return true;
      LARGE_INTEGER due;
      due.QuadPart = -std::max<int64_t>(1, left.count() / 100);  // relative, in 100 ns
      DWORD woke = WAIT_FAILED;
      if (SetWaitableTimer(timer_.get(), &due, 0, nullptr, nullptr, FALSE)) {
        const HANDLE handles[] = {interrupted_.get(), timer_.get()};
        woke = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
      } else {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        woke = WaitForSingleObject(interrupted_.get(), DWORD(std::min<int64_t>(ms, 1000)));
      }
      if (woke == WAIT_OBJECT_0) return false;
      if (woke == WAIT_FAILED) Sleep(1);
    }
  }

  void interrupt() override { SetEvent(interrupted_.get()); }

 private:
  const Handle timer_;
  const Handle interrupted_;
  const bool sets_period_;
  int64_t frequency_ = 1;
  int64_t start_ = 0;
};

// Per-monitor DPI awareness, so that on a scaled desktop the window takes the screen's real
// pixels and the system does not draw it small and stretch it. The newest form the system
// knows: Windows 10 1703's second version, then Windows 10's first, then Windows 8.1's, then
// system-wide awareness. Looked up at run time, so that older systems still start the program.
// The manifest declares the same, which the system applies before the program starts; these
// calls are the fallback for a system that reads no such declaration (where it applied, they
// fail and change nothing).
void become_dpi_aware() {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 != nullptr) {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    auto set_context = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 and DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE.
    if (set_context != nullptr && (set_context(reinterpret_cast<HANDLE>(intptr_t(-4))) ||
                                   set_context(reinterpret_cast<HANDLE>(intptr_t(-3)))))
      return;
  }
  HMODULE shcore = LoadLibraryW(L"shcore.dll");
  if (shcore != nullptr) {
    using SetAwareness = HRESULT(WINAPI*)(int);
    auto set_awareness = reinterpret_cast<SetAwareness>(
        reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness")));
    constexpr int per_monitor = 2;  // PROCESS_PER_MONITOR_DPI_AWARE
    if (set_awareness != nullptr && SUCCEEDED(set_awareness(per_monitor))) return;
  }
  if (user32 != nullptr) {
    using SetAware = BOOL(WINAPI*)();
    auto set_aware = reinterpret_cast<SetAware>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")));
    if (set_aware != nullptr) set_aware();
  }
}

// A program built for the Windows desktop starts with no console. When its stderr leads
// nowhere and it was started from a console, its lines go to that console.
void reach_parent_console() {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err != nullptr && err != INVALID_HANDLE_VALUE && GetFileType(err) != FILE_TYPE_UNKNOWN)
    return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (std::freopen("CONOUT$", "w", stderr) != nullptr) std::setvbuf(stderr, nullptr, _IONBF, 0);
}

// Ctrl+C, Ctrl+Break or closing the console the program was started from end the process at
// once with exit code 0 until the program takes them over (end_requested); from then on they
// are noted, and the process ends by itself a few seconds later unless the program ends it
// first. The handler runs on a thread of its own, so it may wait.
constexpr DWORD end_grace_ms = 3000;
std::atomic<bool> end_handed_over{false};
std::atomic<bool> end_noted{false};

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
    return FALSE;
  if (end_handed_over.load()) {
    end_noted.store(true);
    Sleep(end_grace_ms);
  }
  TerminateProcess(GetCurrentProcess(), 0);
  return TRUE;
}

}  // namespace

uint64_t boot_milliseconds() {
  // The system's tick count, whose low 32 bits are GetTickCount's.
  return GetTickCount64();
}

std::shared_ptr<TickClock> tick_clock() {
  if (std::shared_ptr<TickClock> clock = WaitableTickClock::make()) return clock;
  return std::make_shared<SteadyTickClock>();
}

std::filesystem::path program_folder(std::error_code& error) {
  error.clear();
  std::vector<wchar_t> name(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
    if (length == 0) {
      error = std::error_code(int(GetLastError()), std::system_category());
      return {};
    }
    if (length < name.size()) return std::filesystem::path(name.data(), name.data() + length).parent_path();
    // Cut short: try again with room for a longer path.
    name.resize(name.size() * 2);
  }
}

void prepare_process() {
  reach_parent_console();
  SetConsoleCtrlHandler(on_console_event, TRUE);
  become_dpi_aware();
}

bool end_requested() {
  end_handed_over.store(true);
  return end_noted.load();
}

std::string error_text(const std::error_code& error) {
  if (error.category() == std::system_category()) return system_message(DWORD(error.value()));
  if (error.category() == std::generic_category()) {
    const wchar_t* text = _wcserror(error.value());
    if (text != nullptr) return narrow(text);
  }
  return error.message();
}

// Into a console, the line goes through the console's wide-character API, which shows every
// letter whatever the console's code page; into a file or a pipe, as UTF-8.
void print_line(const std::string& line) {
  const auto console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
  DWORD mode = 0;
  if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
    try {
      const std::wstring wide = widen(std::string(program) + ": " + line + "\n");
      DWORD written = 0;
      if (WriteConsoleW(console, wide.data(), DWORD(wide.size()), &written, nullptr)) return;
    } catch (const std::bad_alloc&) {  // then as bytes, below
    }
  }
  std::fprintf(stderr, "%s: %s\n", program, line.c_str());
  std::fflush(stderr);
}

void print_fatal(const std::string& line) {
  print_line(line);
  MessageBoxW(nullptr, widen(line).c_str(), L"Winter night", MB_OK | MB_ICONERROR);
}

}  // namespace platform::os

// The Direct3D adapter behind a renderer of SDL's, for telling a software rasterizer; the
// framebuffer's copy to the screen.
#include <SDL.h>
#include <d3d11.h>
#include <d3d9.h>
#include <dxgi.h>

namespace platform::os {

std::string direct3d_adapter(SDL_Renderer* renderer) {
  std::string name;
  // Each of SDL's calls hands out a reference of its own, or null for another kind of renderer.
  if (IDirect3DDevice9* device = SDL_RenderGetD3D9Device(renderer)) {
    IDirect3D9* d3d = nullptr;
    D3DDEVICE_CREATION_PARAMETERS created{};
    D3DADAPTER_IDENTIFIER9 adapter{};
    if (SUCCEEDED(device->GetDirect3D(&d3d))) {
      if (SUCCEEDED(device->GetCreationParameters(&created)) &&
          SUCCEEDED(d3d->GetAdapterIdentifier(created.AdapterOrdinal, 0, &adapter)))
        name = adapter.Description;
      d3d->Release();
    }
    device->Release();
  } else if (ID3D11Device* device11 = SDL_RenderGetD3D11Device(renderer)) {
    IDXGIDevice* dxgi = nullptr;
    if (SUCCEEDED(device11->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgi)))) {
      IDXGIAdapter* adapter = nullptr;
      DXGI_ADAPTER_DESC described{};
      if (SUCCEEDED(dxgi->GetAdapter(&adapter))) {
        if (SUCCEEDED(adapter->GetDesc(&described))) {
          const wchar_t* wide = described.Description;
          const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
          if (size > 1) {
            name.resize(size_t(size));
            WideCharToMultiByte(CP_UTF8, 0, wide, -1, name.data(), size, nullptr, nullptr);
            name.resize(size_t(size - 1));
          }
        }
        adapter->Release();
      }
      dxgi->Release();
    }
    device11->Release();
  }
  return name;
}

void framebuffer_copied() { GdiFlush(); }

}  // namespace platform::os
