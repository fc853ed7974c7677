// The floor under Velto's start-up: the least a Windows program must do to show
// a window, timed the way Velto times its own first shown frame (milliseconds
// from the process's creation). startup_bench.sh starts it beside velto.exe.
//   startup_floor.exe            a window painted with GDI, shown at once
//   startup_floor.exe d3d        a Direct3D 11 device and swap chain, one clear
//                                and Present, then the window is shown (what
//                                Velto's first frame needs of the renderer)
// It prints "floor shown <ms> ms after the process was created" and ends by
// itself a second after showing its window.
#include <windows.h>
#include <d3d11.h>
#include <dxgi1_2.h>
#include <stdio.h>
#include <string.h>

static double floor_ms_since_creation(void) {
  FILETIME created, ended, kernel, user, now;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
  GetSystemTimeAsFileTime(&now);
  unsigned long long c = ((unsigned long long)created.dwHighDateTime << 32) | created.dwLowDateTime;
  unsigned long long n = ((unsigned long long)now.dwHighDateTime << 32) | now.dwLowDateTime;
  return n > c ? (double)(n - c) / 10000.0 : 0;
}

static LRESULT CALLBACK floor_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_TIMER: DestroyWindow(hwnd); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// One clear and Present into a flip-model swap chain of the window's size.
static bool floor_present_once(HWND hwnd) {
  ID3D11Device *device = 0;
  ID3D11DeviceContext *context = 0;
  D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
  HRESULT hr = D3D11CreateDevice(0, D3D_DRIVER_TYPE_HARDWARE, 0, D3D11_CREATE_DEVICE_BGRA_SUPPORT, &level, 1,
                                 D3D11_SDK_VERSION, &device, 0, &context);
  if (FAILED(hr)) return false;
  IDXGIDevice1 *dxgi_device = 0;
  IDXGIAdapter *adapter = 0;
  IDXGIFactory2 *factory = 0;
  device->QueryInterface(__uuidof(IDXGIDevice1), (void **)&dxgi_device);
  if (dxgi_device) dxgi_device->GetAdapter(&adapter);
  if (adapter) adapter->GetParent(__uuidof(IDXGIFactory2), (void **)&factory);
  bool ok = false;
  if (factory) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    desc.Width = (UINT)(rc.right - rc.left);
    desc.Height = (UINT)(rc.bottom - rc.top);
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    IDXGISwapChain1 *chain = 0;
    if (SUCCEEDED(factory->CreateSwapChainForHwnd(device, hwnd, &desc, 0, 0, &chain)) && chain) {
      ID3D11Texture2D *back = 0;
      ID3D11RenderTargetView *view = 0;
      chain->GetBuffer(0, __uuidof(ID3D11Texture2D), (void **)&back);
      if (back) device->CreateRenderTargetView(back, 0, &view);
      if (view) {
        const float colour[4] = {0.157f, 0.157f, 0.157f, 1.0f};
        context->ClearRenderTargetView(view, colour);
        ok = SUCCEEDED(chain->Present(0, 0));
        view->Release();
      }
      if (back) back->Release();
      // Kept for the life of the process, as a real program keeps it.
    }
    factory->Release();
  }
  if (adapter) adapter->Release();
  if (dxgi_device) dxgi_device->Release();
  return ok;
}

int main(int argc, char **argv) {
  bool d3d = argc >= 2 && strcmp(argv[1], "d3d") == 0;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = floor_window_proc;
  wc.hInstance = GetModuleHandleW(0);
  wc.hCursor = LoadCursorW(0, (LPCWSTR)IDC_ARROW);
  wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
  wc.lpszClassName = L"VeltoStartupFloor";
  RegisterClassExW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Velto floor", WS_OVERLAPPEDWINDOW, 0, 0, 1380, 850, 0, 0,
                              wc.hInstance, 0);
  if (!hwnd) {
    fprintf(stderr, "startup_floor: no window\n");
    return 1;
  }
  if (d3d && !floor_present_once(hwnd)) {
    fprintf(stderr, "startup_floor: no Direct3D 11 present\n");
    return 1;
  }
  ShowWindow(hwnd, SW_SHOW);
  UpdateWindow(hwnd);
  printf("floor shown %.2f ms after the process was created\n", floor_ms_since_creation());
  fflush(stdout);
  SetTimer(hwnd, 1, 1000, 0);
  MSG msg;
  while (GetMessageW(&msg, 0, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
