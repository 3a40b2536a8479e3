#!/usr/bin/env python3
"""Embeds the files of one directory as a resource namespace.

Writes an assembler file that pulls each file in with .incbin (hidden symbols, read-only
data) and a C++ header that exposes them the way the framework's binary-data generator
does: `NS::name_ext` is a `const char*` to the first byte, `NS::name_extSize` its length.
"""
import argparse
import pathlib
import re
import sys


def resource_name(file_name: str) -> str:
    name = re.sub(r"[^A-Za-z0-9_]", "_", file_name)
    return "_" + name if name[0].isdigit() else name


def write_text(path: pathlib.Path, text: str) -> None:
    # Always rewritten when asked: the inputs may have changed even when the names did not.
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--namespace", required=True)
    parser.add_argument("--directory", required=True)
    parser.add_argument("--pattern", required=True)
    parser.add_argument("--header", required=True)
    parser.add_argument("--assembly", required=True)
    args = parser.parse_args()

    files = sorted(pathlib.Path(args.directory).glob(args.pattern))
    if not files:
        print(f"embed_resources: no files match {args.pattern} in {args.directory}", file=sys.stderr)
        return 1

    ns = args.namespace
    entries = []
    for path in files:
        name = resource_name(path.name)
        entries.append((name, f"kelo_resource_{ns}_{name}", path.resolve(), path.stat().st_size))

    asm = [f"/* Generated: embedded resources {ns}. */", ""]
    for _, symbol, path, _ in entries:
        asm += [
            f'    .section .rodata.{symbol},"a"',
            "    .balign 16",
            f"    .globl {symbol}",
            f"    .hidden {symbol}",
            f"    .type {symbol}, @object",
            f"{symbol}:",
            f'    .incbin "{path}"',
            "    .byte 0",
            f"    .size {symbol}, . - {symbol}",
            "",
        ]
    asm.append('    .section .note.GNU-stack,"",@progbits')

    header = [
        f"// Generated: embedded resources {ns}.",
        "#pragma once",
        "",
        'extern "C"',
        "{",
    ]
    header += [f'    __attribute__((visibility("hidden"))) extern const char {symbol}[];'
               for _, symbol, _, _ in entries]
    header += ["}", "", f"namespace {ns}", "{"]
    for name, symbol, _, size in entries:
        header.append(f"    inline const char* const {name} = {symbol};")
        header.append(f"    constexpr int {name}Size = {size};")
    header.append(f"    constexpr int namedResourceListSize = {len(entries)};")
    header.append("    inline const char* namedResourceList[] = {")
    header += [f'        "{name}",' for name, _, _, _ in entries]
    header.append("    };")
    header += [
        "",
        "    /** The resource with the given name, or nullptr (size 0) when there is none. */",
        "    inline const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes)",
        "    {",
        "        struct Entry { const char* name; const char* data; int size; };",
        "        static const Entry entries[] = {",
    ]
    header += [f'            {{ "{name}", {name}, {name}Size }},' for name, _, _, _ in entries]
    header += [
        "        };",
        "        for (const auto& entry : entries)",
        "            if (__builtin_strcmp (entry.name, resourceNameUTF8) == 0)",
        "                return dataSizeInBytes = entry.size, entry.data;",
        "        dataSizeInBytes = 0;",
        "        return nullptr;",
        "    }",
        "}",
        "",
    ]

    write_text(pathlib.Path(args.assembly), "\n".join(asm) + "\n")
    write_text(pathlib.Path(args.header), "\n".join(header))
    return 0


if __name__ == "__main__":
    sys.exit(main())
