#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sdl/system.h"

namespace platform::os {
namespace {

constexpr const char* program = "winter-night";

std::wstring widen(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(size_t(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), size);
  return wide;
}

// Per-monitor DPI awareness, so that on a scaled desktop the window takes the screen's real
// pixels and the system does not draw it small and stretch it. The newest form the system
// knows: Windows 10 1703's second version, then Windows 10's first, then Windows 8.1's, then
// system-wide awareness. Looked up at run time, so that older systems still start the program.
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

void print_line(const std::string& line) {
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
