#!/usr/bin/env python3
"""zorvek.exe loads nothing at start but libraries every Windows has: the C
and C++ runtimes and zlib are linked into it, and onnxruntime.dll, the one
library shipped beside it, is loaded when OCR first runs. A DLL of the build
machine's toolchain in its import table would make the program fail to start
on a machine without it (Wine has its own copies, so nothing else shows it).

    shipped_imports_test.py OBJDUMP zorvek.exe
"""
import re
import subprocess
import sys

SYSTEM = {"advapi32", "bcrypt", "comctl32", "comdlg32", "dwmapi", "gdi32", "gdiplus", "kernel32", "msimg32",
          "msvcrt", "ole32", "oleaut32", "shell32", "shlwapi", "user32", "windowscodecs", "winhttp", "winspool"}

objdump, exe = sys.argv[1], sys.argv[2]
dump = subprocess.run([objdump, "-p", exe], check=True, capture_output=True, text=True).stdout
names = re.findall(r"DLL Name: (\S+)", dump)
if not names:
    sys.exit(f"{exe}: no import table found")
others = [n for n in names
          if not (n.lower().removesuffix(".dll") in SYSTEM or n.lower().startswith("api-ms-win-"))]
print(f"{exe} imports: {', '.join(names)}")
if others:
    sys.exit(f"not libraries of Windows itself: {', '.join(others)}")
