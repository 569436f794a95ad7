/* An on-access scanner as the tests need one: it watches folders (and everything below them) and
 * opens each file that appears there without sharing, holds it for 200 ms and lets it go, as
 * antivirus programs do with new files. A file still open by its writer is tried again every 5 ms
 * for a second, so the hold starts the moment the writer lets go.
 *   scanner <ready file> <stop file> <count file> <folder>...
 * Writes the ready file once it watches; on the stop file, writes how many files it held into the
 * count file and ends. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#define MAX_ROOTS 8

static int held;

static void hold(const wchar_t* path) {
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    for (int i = 0; i < 200; ++i) {
        HANDLE h = CreateFileW(path, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
        if (h != INVALID_HANDLE_VALUE) {
            Sleep(200);
            CloseHandle(h);
            ++held;
            return;
        }
        if (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND) return;
        Sleep(5);
    }
}

int main(int argc, char** argv) {
    if (argc < 5 || argc - 4 > MAX_ROOTS) return 1;
    int roots = argc - 4;
    HANDLE folders[MAX_ROOTS];
    OVERLAPPED overlapped[MAX_ROOTS];
    HANDLE events[MAX_ROOTS];
    static DWORD buffers[MAX_ROOTS][16384];
    wchar_t rootNames[MAX_ROOTS][MAX_PATH];
    for (int i = 0; i < roots; ++i) {
        MultiByteToWideChar(CP_ACP, 0, argv[4 + i], -1, rootNames[i], MAX_PATH);
        CreateDirectoryW(rootNames[i], NULL);
        folders[i] =
            CreateFileW(rootNames[i], FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, NULL);
        if (folders[i] == INVALID_HANDLE_VALUE) return 2;
        events[i] = CreateEventW(NULL, FALSE, FALSE, NULL);
        memset(&overlapped[i], 0, sizeof overlapped[i]);
        overlapped[i].hEvent = events[i];
        ReadDirectoryChangesW(folders[i], buffers[i], sizeof buffers[i], TRUE, FILE_NOTIFY_CHANGE_FILE_NAME, NULL,
                              &overlapped[i], NULL);
    }
    HANDLE ready = CreateFileA(argv[1], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
    while (GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES) {
        DWORD which = WaitForMultipleObjects((DWORD)roots, events, FALSE, 100);
        if (which >= WAIT_OBJECT_0 + (DWORD)roots) continue;
        int i = (int)(which - WAIT_OBJECT_0);
        DWORD got = 0;
        GetOverlappedResult(folders[i], &overlapped[i], &got, FALSE);
        /* Copied out first: the next read may start while these files are held. */
        static DWORD copy[16384];
        memcpy(copy, buffers[i], got);
        ReadDirectoryChangesW(folders[i], buffers[i], sizeof buffers[i], TRUE, FILE_NOTIFY_CHANGE_FILE_NAME, NULL,
                              &overlapped[i], NULL);
        for (FILE_NOTIFY_INFORMATION* n = (FILE_NOTIFY_INFORMATION*)copy; got > 0;) {
            if (n->Action == FILE_ACTION_ADDED || n->Action == FILE_ACTION_RENAMED_NEW_NAME) {
                wchar_t path[2 * MAX_PATH];
                int length = (int)(n->FileNameLength / sizeof(wchar_t));
                _snwprintf(path, 2 * MAX_PATH, L"%ls\\%.*ls", rootNames[i], length, n->FileName);
                hold(path);
            }
            if (n->NextEntryOffset == 0) break;
            n = (FILE_NOTIFY_INFORMATION*)((BYTE*)n + n->NextEntryOffset);
        }
    }
    FILE* count = fopen(argv[3], "w");
    if (count) {
        fprintf(count, "%d\n", held);
        fclose(count);
    }
    return 0;
}
