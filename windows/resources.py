"""What Explorer and Windows read from the Windows program, and what it must not carry: its icon
(16, 32, 48 and 256 pixels), version information, application manifest (per-monitor-v2 DPI
awareness, Windows 7 to 11, long paths); no debugging sections, no exports, no import library
beside it. Run as: python3 windows/resources.py <Windows build folder>."""
import os
import struct
import sys
import xml.etree.ElementTree as ET

import pefile

build = sys.argv[1]
exe = os.path.join(build, "winter-night.exe")


def fail(message):
    sys.exit(f"FAIL: {message}")


def passed(message):
    print(f"PASS: {message}")


pe = pefile.PE(exe)
resources = {}
if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
    resources = {entry.id: entry for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries}


def resource_data(type_id):
    """Each resource of the type, as (id, bytes)."""
    if type_id not in resources:
        return []
    found = []
    for named in resources[type_id].directory.entries:
        for language in named.directory.entries:
            data = language.data.struct
            found.append((named.id, pe.get_data(data.OffsetToData, data.Size)))
    return found


# The icon: a group (GRPICONDIR) whose entries name the icon images by id; a width of 0 is 256.
groups = resource_data(pefile.RESOURCE_TYPE["RT_GROUP_ICON"])
if not groups:
    fail("no icon (RT_GROUP_ICON)")
_, group = groups[0]
reserved, kind, count = struct.unpack_from("<HHH", group)
if (reserved, kind) != (0, 1):
    fail(f"the icon group's header is {reserved}, {kind}")
images = dict(resource_data(pefile.RESOURCE_TYPE["RT_ICON"]))
sizes = []
for i in range(count):
    width, height, _, _, _, bits, size, image_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
    width, height = width or 256, height or 256
    if width != height:
        fail(f"an icon image of {width}x{height}")
    if image_id not in images or len(images[image_id]) != size:
        fail(f"the {width}-pixel icon image {image_id} is missing or of another size")
    sizes.append(width)
if sorted(sizes) != [16, 32, 48, 256]:
    fail(f"icon sizes {sorted(sizes)}, not 16, 32, 48 and 256")
passed(f"the icon has {', '.join(map(str, sorted(sizes)))} pixels")

# Version information: the fields Explorer's Properties, Details shows.
strings = {}
for info in getattr(pe, "FileInfo", [[]])[0]:
    if info.Key == b"StringFileInfo":
        for table in info.StringTable:
            strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
for field in ("ProductName", "FileDescription", "ProductVersion", "FileVersion"):
    if not strings.get(field):
        fail(f"no {field} in the version information: {strings}")
fixed = pe.VS_FIXEDFILEINFO[0]
numbers = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16)
if ".".join(map(str, numbers)) != strings["FileVersion"]:
    fail(f"file version {numbers} against the text {strings['FileVersion']}")
passed("version information: " + "; ".join(f"{k} '{strings[k]}'" for k in
                                          ("ProductName", "FileDescription", "ProductVersion")))

# The manifest: resource 1, the one Windows reads for a program.
manifests = dict(resource_data(pefile.RESOURCE_TYPE["RT_MANIFEST"]))
if 1 not in manifests:
    fail("no application manifest (RT_MANIFEST 1)")
root = ET.fromstring(manifests[1])


def text_of(tag):
    found = [e.text.strip() for e in root.iter() if e.tag.endswith("}" + tag) and e.text]
    return found[0] if found else None


awareness = text_of("dpiAwareness")
if not awareness or awareness.split(",")[0].strip() != "PerMonitorV2":
    fail(f"the manifest's dpiAwareness is {awareness!r}, not PerMonitorV2 first")
if text_of("dpiAware") != "true/pm":
    fail(f"the manifest's dpiAware is {text_of('dpiAware')!r}, not true/pm")
if text_of("longPathAware") != "true":
    fail("the manifest does not declare longPathAware")
systems = {e.get("Id").lower() for e in root.iter() if e.tag.endswith("}supportedOS")}
wanted = {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
          "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10 and 11"}
missing = [name for guid, name in wanted.items() if guid not in systems]
if missing:
    fail(f"the manifest's supportedOS lacks Windows {', '.join(missing)}")
passed(f"the manifest: DPI awareness '{awareness}' (fallback true/pm), Windows 7 to 11, long paths")

# Nothing for a debugger in the program: no DWARF sections (mingw names them .debug_* or, past
# eight letters, /<n>), no symbol table; and no exports.
debugging = [s.Name.rstrip(b"\0").decode() for s in pe.sections
             if s.Name.startswith(b".debug") or s.Name.startswith(b"/")]
if debugging or pe.FILE_HEADER.NumberOfSymbols:
    fail(f"debugging sections {debugging}, {pe.FILE_HEADER.NumberOfSymbols} symbols")
exports = pe.DIRECTORY_ENTRY_EXPORT.symbols if hasattr(pe, "DIRECTORY_ENTRY_EXPORT") else []
if exports:
    fail(f"it exports {len(exports)} functions, e.g. {exports[0].name.decode()}")
libraries = [f for f in os.listdir(build) if f.endswith(".dll.a") or f.endswith(".lib")]
if libraries:
    fail(f"import libraries in {build}: {libraries}")
passed(f"no debugging sections, no exports, no import library; {os.path.getsize(exe)} bytes")
