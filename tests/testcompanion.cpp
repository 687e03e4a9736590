// Stands in for the companion program the ticker starts from its folder: writes "started" to a
// file named "ran" beside itself, and ends. Plain Win32, so it runs from any folder alone.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    wchar_t path[MAX_PATH + 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 1;
    DWORD end = length;
    while (end > 0 && path[end - 1] != L'\\' && path[end - 1] != L'/')
        --end;
    lstrcpyW(path + end, L"ran");
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, "started\n", 8, &written, nullptr);
    CloseHandle(file);
    return ok && written == 8 ? 0 : 1;
}
