#!/usr/bin/env python3
"""The codec's identities and every registry key and value it writes: the one
table that cdrwic.dll (a header generated from it), the MSI (an include for
wixl and the msibuild queries for what wixl cannot write, generated from it)
and the tests take.

Two kinds of rows:
- OWN: keys that belong to the codec alone (its classes). Written whatever
  stands there, removed whole.
- SHARED: one value (or one key) in a key that other programs use too (the
  extension's keys, the property handler for the extension, the shell's
  kind map). Written only where nothing stands yet, or where the codec
  wrote it before (in either registry view: on 64-bit Windows the
  extension's keys are one for both); each such write is noted in the
  codec's own key MARKERS (value ID = 1), and only a noted value that still holds the codec's data
  is removed. Keys left empty by a removal are removed up to BASE, never
  further, as the installer removes them (an empty key holds nothing for
  anyone; a fresh system may lack SystemFileAssociations or PropertySystem
  until a package makes them). The DLL does this, for regsvr32 and for the
  MSI alike (its InstallSharedValues and RemoveSharedValues actions).

usage: registry.py header OUT.h VERSION
       registry.py wix ARCH FOLDER        (cdrreader.wxs's codec includes for ARCH)
       registry.py msi-queries ARCH       (win32 or win64; one query a line)
"""
import sys
import uuid

# The codec's own identities. They are fixed: the registry keys, the
# installer and programs that ask for the format or a class by GUID name them.
GUIDS = {
    "Decoder": "{766B24B1-1533-47E0-845B-9209114B7E4F}",            # the WIC decoder's class
    "ContainerFormat": "{4503FB84-2DD9-4307-A7D1-8E16236987FA}",    # the drawing's container format
    "ThumbnailProvider": "{84DE6EF1-D97A-49DD-9975-8EBB2895965B}",  # the thumbnail provider's class
    "PropertyHandler": "{817AA334-A6DA-493A-962A-C173CEEABB6B}",    # the property handler's class
    "Vendor": "{E648D3E7-9AAF-42CA-9C54-4B0D962492AB}",             # the vendor the decoder's info names
}
# The system's identities the keys are named by.
SYSTEM = {
    "WicDecoders": "{7ED96837-96F0-4812-B211-F13C24117ED3}",        # CATID_WICBitmapDecoders
    "ThumbnailHandlers": "{e357fccd-a995-4576-b01f-234630154e96}",  # the shell's key for IThumbnailProvider
    "Bgr24": "{6FDDC324-4E03-4BFE-B185-3D77768DC90C}",              # GUID_WICPixelFormat24bppBGR
    "Indexed8": "{6FDDC324-4E03-4BFE-B185-3D77768DC904}",           # GUID_WICPixelFormat8bppIndexed
    "Bgra32": "{6FDDC324-4E03-4BFE-B185-3D77768DC90F}",             # GUID_WICPixelFormat32bppBGRA
}
NAMES = dict(GUIDS, **SYSTEM)

DECODER_NAME = "CDR drawing preview decoder"
MIME_TYPE = "image/x-cdr"
EXTENSION = ".cdr"
# "RIFF", any 4 bytes, "CDR": the bytes a drawing starts with.
PATTERN = b"RIFF\0\0\0\0CDR"
MASK = b"\xff\xff\xff\xff\0\0\0\0\xff\xff\xff"

# Data that only the writer knows: the DLL's own path and the version.
DLL = "[DLL]"
VERSION = "[VERSION]"

# Every path is under HKEY_LOCAL_MACHINE, in the registry view of the
# DLL's architecture.
CLASSES = r"Software\Classes"
DECODER = CLASSES + r"\CLSID\{Decoder}"
MARKERS = DECODER + r"\Added"

# (key, value name or None for the default value, type, data); type "key":
# the key alone, no value.
OWN = [
    (DECODER, "FriendlyName", "sz", DECODER_NAME),
    (DECODER, "Author", "sz", "cdrreader"),
    (DECODER, "Version", "sz", VERSION),
    (DECODER, "Vendor", "sz", "{Vendor}"),
    (DECODER, "ContainerFormat", "sz", "{ContainerFormat}"),
    (DECODER, "FileExtensions", "sz", EXTENSION),
    (DECODER, "MimeTypes", "sz", MIME_TYPE),
    (DECODER, "SupportAnimation", "dword", 0),
    (DECODER, "SupportChromakey", "dword", 0),
    (DECODER, "SupportLossless", "dword", 1),
    (DECODER, "SupportMultiframe", "dword", 0),
    (DECODER + r"\Formats\{Indexed8}", None, "key", None),
    (DECODER + r"\Formats\{Bgr24}", None, "key", None),
    (DECODER + r"\InprocServer32", None, "sz", DLL),
    (DECODER + r"\InprocServer32", "ThreadingModel", "sz", "Both"),
    (DECODER + r"\Patterns\0", "Position", "dword", 0),
    (DECODER + r"\Patterns\0", "Length", "dword", len(PATTERN)),
    (DECODER + r"\Patterns\0", "Pattern", "binary", PATTERN),
    (DECODER + r"\Patterns\0", "Mask", "binary", MASK),
    (CLASSES + r"\CLSID\{WicDecoders}\Instance\{Decoder}", "CLSID", "sz", "{Decoder}"),
    (CLASSES + r"\CLSID\{WicDecoders}\Instance\{Decoder}", "FriendlyName", "sz", DECODER_NAME),
    (CLASSES + r"\CLSID\{ThumbnailProvider}", None, "sz", "CDR drawing thumbnail provider"),
    (CLASSES + r"\CLSID\{ThumbnailProvider}\InprocServer32", None, "sz", DLL),
    (CLASSES + r"\CLSID\{ThumbnailProvider}\InprocServer32", "ThreadingModel", "sz", "Apartment"),
    (CLASSES + r"\CLSID\{PropertyHandler}", None, "sz", "CDR drawing property handler"),
    (CLASSES + r"\CLSID\{PropertyHandler}\InprocServer32", None, "sz", DLL),
    (CLASSES + r"\CLSID\{PropertyHandler}\InprocServer32", "ThreadingModel", "sz", "Both"),
]
# The trees removed whole on unregistering.
OWN_TREES = [
    DECODER,
    CLASSES + r"\CLSID\{WicDecoders}\Instance\{Decoder}",
    CLASSES + r"\CLSID\{ThumbnailProvider}",
    CLASSES + r"\CLSID\{PropertyHandler}",
]

SFA = CLASSES + r"\SystemFileAssociations"
CURRENT_VERSION = r"Software\Microsoft\Windows\CurrentVersion"
PROPERTY_HANDLERS = CURRENT_VERSION + r"\PropertySystem\PropertyHandlers"
KIND_MAP = CURRENT_VERSION + r"\Explorer\KindMap"
# Which properties Explorer shows for drawings: the Details pane, the
# Properties dialog and the tooltip.
FULL_DETAILS = ("prop:System.PropGroup.Image;System.Image.Dimensions;System.Image.HorizontalSize;"
                "System.Image.VerticalSize;System.Image.HorizontalResolution;System.Image.VerticalResolution;"
                "System.Image.BitDepth;System.PropGroup.FileSystem;System.ItemNameDisplay;System.ItemType;"
                "System.ItemFolderPathDisplay;System.DateCreated;System.DateModified;System.Size;"
                "System.FileAttributes")
PREVIEW_DETAILS = "prop:System.Image.Dimensions;System.Image.BitDepth;*System.DateModified;*System.Size"
INFO_TIP = "prop:System.ItemType;System.Image.Dimensions;System.Size;System.DateModified"

# (id, key, value name, type, data, base, why)
SHARED = [
    ("ContentType", CLASSES + r"\.cdr", "Content Type", "sz", MIME_TYPE, CLASSES,
     "the extension's MIME type, for programs that go by content type"),
    ("PerceivedType", CLASSES + r"\.cdr", "PerceivedType", "sz", "image", CLASSES,
     "drawings are pictures to the shell: its picture verbs and the picture details apply"),
    ("ThumbnailHandler", CLASSES + r"\SystemFileAssociations\.cdr\ShellEx\{ThumbnailHandlers}", None, "sz", "{ThumbnailProvider}", CLASSES,
     "the thumbnail provider, consulted after the ProgID's and the extension's own handler"),
    ("FullDetails", SFA + r"\.cdr", "FullDetails", "sz", FULL_DETAILS, CLASSES,
     "the properties of the Properties dialog's Details tab"),
    ("PreviewDetails", SFA + r"\.cdr", "PreviewDetails", "sz", PREVIEW_DETAILS, CLASSES,
     "the properties of the Details pane"),
    ("InfoTip", SFA + r"\.cdr", "InfoTip", "sz", INFO_TIP, CLASSES,
     "the properties of the tooltip"),
    ("OpenWithPhotoViewer", SFA + r"\.cdr\OpenWithList\PhotoViewer.dll", None, "key", None, CLASSES,
     "the system's picture viewer (which opens pictures through WIC) under Open with"),
    ("PropertyHandler", PROPERTY_HANDLERS + r"\.cdr", None, "sz", "{PropertyHandler}", CURRENT_VERSION,
     "the property handler: Dimensions, width, height, bit depth and resolution"),
    ("KindMap", KIND_MAP, EXTENSION, "sz", "picture", KIND_MAP,
     "the kind Explorer's search and the Kind column give drawings (kind:picture)"),
]


def fill(text):
    """A path or datum with its {Name}s replaced by the GUIDs."""
    for name, guid in NAMES.items():
        text = text.replace("{%s}" % name, guid)
    return text


def own_rows():
    return [(fill(k), n, t, fill(d) if isinstance(d, str) else d) for k, n, t, d in OWN]


def shared_rows():
    return [(i, fill(k), n, t, fill(d) if isinstance(d, str) else d, fill(b), w) for i, k, n, t, d, b, w in SHARED]


def marker_key():
    return fill(MARKERS)


# --- the DLL's header --------------------------------------------------------

def c_string(text):
    if text is None:
        return "nullptr"
    return 'L"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def c_guid(name, text):
    u = uuid.UUID(text)
    f = u.fields
    tail = ", ".join("0x%02x" % b for b in u.bytes[8:])
    return "inline constexpr GUID k%s = {0x%08x, 0x%04x, 0x%04x, {%s}};  // %s" % (name, f[0], f[1], f[2], tail, text)


def c_row(key, name, kind, data, version):
    kinds = {"key": "Kind::Key", "sz": "Kind::Text", "dword": "Kind::Number", "binary": "Kind::Bytes"}
    text = "nullptr"
    number = 0
    size = 0
    if kind == "sz":
        text = c_string(data.replace(VERSION, version))
    elif kind == "dword":
        number = data
    elif kind == "binary":
        text = '"' + "".join("\\x%02x" % b for b in data) + '"'
        size = len(data)
    return "{%s, %s, %s, %s, %d, %d}" % (c_string(key), c_string(name), kinds[kind], text, number, size)


def header(version):
    lines = [
        "// Generated from windows/registry/registry.py, the codec's one table of",
        "// identities and registry keys: edit the table, not this file.",
        "#ifndef CDRWIC_REGISTRY_TABLE_H",
        "#define CDRWIC_REGISTRY_TABLE_H",
        "",
        "#include <windows.h>",
        "",
        "#include <cstddef>",
        "",
        "namespace cdrwic {",
        "",
    ]
    lines += [c_guid(name + ("Clsid" if name in ("Decoder", "ThumbnailProvider", "PropertyHandler") else ""), guid)
              for name, guid in GUIDS.items()]
    lines += [
        "",
        "namespace registry {",
        "",
        "// What a row writes: a key alone, a REG_SZ, a REG_DWORD or REG_BINARY value.",
        "enum class Kind { Key, Text, Number, Bytes };",
        "// A value of a key under HKEY_LOCAL_MACHINE; name null for the default",
        "// value. data: the wide string of a Text row (L\"%s\" stands for the" % DLL,
        "// DLL's own path), the size bytes of a Bytes row.",
        "struct Row {",
        "    const wchar_t* key;",
        "    const wchar_t* name;",
        "    Kind kind;",
        "    const void* data;",
        "    DWORD number;",
        "    DWORD size;",
        "};",
        "inline constexpr wchar_t kDllPath[] = %s;" % c_string(DLL),
        "",
        "// The codec's own keys, written whatever stands there.",
        "inline constexpr Row kOwn[] = {",
    ]
    lines += ["    %s," % c_row(*row, version) for row in own_rows()]
    lines += [
        "};",
        "// Removed whole on unregistering.",
        "inline constexpr const wchar_t* kOwnTrees[] = {",
    ]
    lines += ["    %s," % c_string(fill(t)) for t in OWN_TREES]
    lines += [
        "};",
        "",
        "// A value (or key) in a key other programs use: written only where none",
        "// stands or where the codec wrote it before (noted in kMarkers as id);",
        "// empty keys left by its removal go up to base, not further.",
        "struct Shared {",
        "    const wchar_t* id;",
        "    Row row;",
        "    const wchar_t* base;",
        "};",
        "inline constexpr Shared kShared[] = {",
    ]
    for i, k, n, t, d, b, _ in shared_rows():
        lines.append("    {%s, %s, %s}," % (c_string(i), c_row(k, n, t, d, version), c_string(b)))
    lines += [
        "};",
        "inline constexpr wchar_t kMarkers[] = %s;" % c_string(marker_key()),
        "",
        "}  // namespace registry",
        "}  // namespace cdrwic",
        "",
        "#endif",
    ]
    return "\n".join(lines) + "\n"


# --- the MSI -----------------------------------------------------------------

def xml(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def wix_value(name, kind, data):
    """A RegistryValue element (binary data as hex: msibuild makes it REG_BINARY)."""
    attrs = ""
    if name is not None:
        attrs += ' Name="%s"' % xml(name)
    if kind == "sz":
        value = data.replace(DLL, "[#$(var.CodecFile)]").replace(VERSION, "$(var.Version)")
        attrs += ' Type="string" Value="%s"' % xml(value)
    elif kind == "dword":
        attrs += ' Type="integer" Value="%d"' % data
    elif kind == "binary":
        attrs += ' Type="binary" Value="%s"' % data.hex()
    return "<RegistryValue%s/>" % attrs


def component_xml(codec, view):
    """The codec of one architecture: cdrwic.dll with its own keys in one
    component. The shared values are not the installer's to write: its
    removal would take a value by name whoever wrote it last, so the DLL's
    own InstallSharedValues and RemoveSharedValues write and remove them
    (cdrreader.wxs)."""
    out = [
        '<?xml version="1.0" encoding="utf-8"?>',
        "<!-- Generated from windows/registry/registry.py: edit the table, not this file.",
        "     The codec in the %s-bit registry view. Variables: CodecGuid, CodecFile," % view,
        "     CodecSource, CodecWin64. -->",
        '<Include xmlns="http://schemas.microsoft.com/wix/2006/wi">',
        '  <Component Id="%s" Guid="$(var.CodecGuid)" Win64="$(var.CodecWin64)">' % codec,
        '    <File Id="$(var.CodecFile)" Name="cdrwic.dll" Source="$(var.CodecSource)" KeyPath="yes"/>',
    ]
    by_key = {}
    for key, name, kind, data in own_rows():
        if kind != "key":
            by_key.setdefault(key, []).append((name, kind, data))
    for key, values in by_key.items():
        out.append('    <RegistryKey Root="HKLM" Key="%s">' % xml(key))
        out += ["      " + wix_value(*v) for v in values]
        out.append("    </RegistryKey>")
    out.append("  </Component>")
    out.append("</Include>")
    return "\n".join(out) + "\n"


def codecs(arch):
    """The codec components of a package: (component, view)."""
    return [("Codec", "32")] if arch == "win32" else [("Codec", "64"), ("Codec32", "32")]


def wix(arch, folder):
    """The includes of cdrreader.wxs for a package, into folder."""
    import os
    for codec, view in codecs(arch):
        with open(os.path.join(folder, "codec-%s.wxi" % codec), "w", newline="\n") as f:
            f.write(component_xml(codec, view))


def sql(text):
    return "'" + text.replace("'", "''") + "'"


def msi_queries(arch):
    """What wixl cannot write of the codec's own keys: binary values as
    REG_BINARY, keys without values."""
    out = []
    for key, name, kind, data in own_rows():
        if kind == "binary":
            out.append("UPDATE `Registry` SET `Value` = %s WHERE `Name` = %s" % (sql("#x" + data.hex()), sql(name)))
    for codec, view in codecs(arch):
        for n, (key, name, kind, data) in enumerate(r for r in own_rows() if r[2] == "key"):
            # '*': made on install, removed on uninstall.
            out.append("INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Component_`) "
                       "VALUES (%s, 2, %s, '*', %s)" % (sql("CdrKey%s%d" % (codec, n)), sql(key), sql(codec)))
    return out


def main(argv):
    if len(argv) == 4 and argv[1] == "header":
        with open(argv[2], "w", newline="\n") as f:
            f.write(header(argv[3]))
    elif len(argv) == 4 and argv[1] == "wix" and argv[2] in ("win32", "win64"):
        wix(argv[2], argv[3])
    elif len(argv) == 3 and argv[1] == "msi-queries" and argv[2] in ("win32", "win64"):
        print("\n".join(msi_queries(argv[2])))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
