#!/usr/bin/env python3
"""Gives the memory tags names that say what they hold.

    tag_renames.py CHECKOUT_ROOT [--no-format] [--dry-run]

Rewrites every C/C++ source and Markdown file of the checkout (the files git
tracks; every file under the root when it is not a git checkout):

  - an old tag name used as an identifier, in code or in a comment, becomes
    its new constant (ZMAIN_TRNS -> kTagModelTriangles);
  - an old tag name inside a string literal becomes the plain description
    that messages now print ("ZMAIN_TRNS" -> "model triangles"), so tests
    that expect a message text follow the table of names.

Running it again changes nothing (no new name or description contains an
old name). Lines it changed are formatted with clang-format (only those
lines) unless --no-format is given or clang-format is missing.
"""

import os
import re
import shutil
import subprocess
import sys

# old name -> (new constant, description printed in messages)
RENAMES = {
    # Drawing (render/)
    "ZRENDER_VSHPS": ("kTagDrawnShapes", "drawn shapes"),
    "ZR_NVS": ("kTagNormalVertices", "vertices with normals"),
    "ZR_CNVS": ("kTagColourNormalVertices", "coloured vertices with normals"),
    "ZR_TNVS": ("kTagTexturedNormalVertices", "textured vertices with normals"),
    "ZR_TCNVS": ("kTagTexturedColourNormalVertices", "textured coloured vertices with normals"),
    "ZRENDER_URLS": ("kTagTextureNames", "texture names"),
    "ZRENDER_IMNAMES": ("kTagImageNames", "image names"),
    "ZRENDER_TEXIDS": ("kTagTextureObjects", "texture objects"),
    # Reading and writing files
    "ZPARSER_BUF": ("kTagFileBytes", "file bytes"),
    "ZPARSER_BUF2": ("kTagSecondBytes", "second byte buffer"),
    "ZPARSER_IBUF": ("kTagImagePixels", "image pixels"),
    "ZPARSER_OBJVS": ("kTagObjFaceVertices", "Wavefront face vertices"),
    "ZPARSER_OBJTS": ("kTagObjFaceTriangles", "Wavefront face triangles"),
    "ZPARSER_OBJPS": ("kTagObjFaces", "Wavefront faces"),
    "ZPARSER_OBJGUS": ("kTagObjBlockNames", "Wavefront block names"),
    "ZPARSER_OBJGNS": ("kTagObjUniqueNames", "Wavefront unique names"),
    "ZPARSER_OBJBLKS": ("kTagObjBlocks", "Wavefront blocks"),
    "ZPARSER_OBJBIDS": ("kTagObjBlockLists", "Wavefront block lists"),
    "ZPARSER_OBJMATS": ("kTagObjMaterialUses", "Wavefront material uses"),
    "ZPARSER_ICOORDS": ("kTagObjPositions", "Wavefront positions"),
    "ZPARSER_ECOORDS": ("kTagObjPackedPositions", "Wavefront packed positions"),
    "ZPARSER_INORMS": ("kTagObjNormals", "Wavefront normals"),
    "ZPARSER_ENORMS": ("kTagObjPackedNormals", "Wavefront packed normals"),
    "ZPARSER_TEXS": ("kTagObjTexCoords", "Wavefront texture coordinates"),
    "ZPARSER_COLORS": ("kTagObjColours", "Wavefront colours"),
    "ZPARSER_GRPENDS": ("kTagObjGroupEnds", "Wavefront group ends"),
    "ZPARSER_STRNS": ("kTagIndexScratch", "index scratch"),
    "ZPARSER_OBJGCHS": ("kTagObjGroupChildren", "Wavefront group children"),
    "ZPARSER_OBJGIDS": ("kTagObjGroupOrder", "Wavefront group order"),
    "ZPARSER_OBJGHRS": ("kTagObjGroupHierarchy", "Wavefront group hierarchy"),
    "ZPARSER_OBJGPRS": ("kTagObjGroupNodes", "Wavefront group nodes"),
    "ZPARSER_OBJMTLS": ("kTagObjLibraryMaterials", "Wavefront library materials"),
    # The model
    "MAINTREE_ITSHPS": ("kTagTreeItemShapes", "tree item shapes"),
    "ZMAIN_LINES": ("kTagModelLines", "model lines"),
    "ZMAIN_TRNS": ("kTagModelTriangles", "model triangles"),
    "ZMAIN_PNTS": ("kTagModelPoints", "model points"),
    "ZMAIN_MATS": ("kTagModelMaterials", "model materials"),
    "ZMAIN_SHAPES": ("kTagModelShapes", "model shapes"),
    "ZMAIN_GROUPS": ("kTagModelGroups", "model groups"),
    "ZMAIN_GTBL": ("kTagGroupTable", "group table"),
    "ZMAIN_GRPHIER": ("kTagGroupStack", "group stack"),
    "ZMAIN_NAMES": ("kTagModelNames", "model names"),
    "ZMAIN_ATRNS": ("kTagTriangleAttributes", "triangle attributes"),
    "ZMAIN_STRNS": ("kTagShapeTriangles", "shape triangles"),
    "ZMAIN_PTRNS": ("kTagPointCorners", "point corners"),
    "ZMAIN_BUFS": ("kTagEmbeddedBuffers", "embedded buffers"),
    # The reduction
    "ZMAIN_FANS": ("kTagRemovalCandidates", "removal candidates"),
    "ZMAIN_PPNTS": ("kTagAffectedPoints", "affected points"),
    "ZMAIN_FPNTS": ("kTagFanPoints", "fan points"),
    "ZMAIN_FTRNS": ("kTagFanTriangles", "fan triangles"),
    "ZMAIN_FCOORDS": ("kTagFanCoords", "fan coordinates"),
    "ZMAIN_FSEGMS": ("kTagHoleRing", "hole ring"),
    "ZMAIN_FANGLES": ("kTagEarHeap", "ear heap"),
    "ZMAIN_TRIGS": ("kTagPlannedTriangles", "planned triangles"),
    "ZMAIN_PNTRNS": ("kTagNewCorners", "new corners"),
    "MRF_RIBS": ("kTagRibs", "ribs"),
    "MRF_TPNTS": ("kTagRibEnds", "rib ends"),
    "MRF_HRIBS": ("kTagRibHeap", "rib heap"),
    "MRF_EDGES": ("kTagFanEdges", "fan edges"),
    "MRF_PNTS": ("kTagFanNeighbours", "fan neighbours"),
    # Optimisation after a load: duplicates, joins, normals
    "MO_TRNS": ("kTagDuplicateTriangles", "duplicate triangles"),
    "MOJ_MSHPS": ("kTagJoinMaterialShapes", "join material shapes"),
    "MOJ_PSHPS": ("kTagJoinShapePairs", "join shape pairs"),
    "MOJ_FSHPS": ("kTagJoinPointShapes", "join point shapes"),
    "MFN_TRNS": ("kTagNormalGroup", "normal group"),
    "MFN_EDGES": ("kTagNormalStack", "normal stack"),
    "MFN_SGRPS": ("kTagNormalsScratch", "normals scratch"),
    "MFN_SANGLES": ("kTagCreaseTable", "crease table"),
    # The tessellator
    "ZTESS_TIDS": ("kTagTessCorners", "tessellated corners"),
    "ZTESS_COORDS": ("kTagTessPoints", "tessellator points"),
    "ZTESS_DICT": ("kTagTessDictionary", "tessellator dictionary"),
    "ZTESS_DICTNODE": ("kTagTessDictionaryNodes", "tessellator dictionary nodes"),
    "ZTESS_GLUVERTEX": ("kTagTessVertices", "tessellator vertices"),
    "ZTESS_GLUFACE": ("kTagTessFaces", "tessellator faces"),
    "ZTESS_EDGEPAIR": ("kTagTessEdgePairs", "tessellator edge pairs"),
    "ZTESS_GLUMESH": ("kTagTessMeshes", "tessellator meshes"),
    "ZTESS_PQKEYSBUF": ("kTagTessQueueKeys", "tessellator queue keys"),
    "ZTESS_PQORDERBUF": ("kTagTessQueueOrder", "tessellator queue order"),
    "ZTESS_PQNODESBUF": ("kTagTessQueueNodes", "tessellator queue nodes"),
    "ZTESS_PQHANDLESBUF": ("kTagTessQueueHandles", "tessellator queue handles"),
    "ZTESS_ACTIVEREGION": ("kTagTessActiveRegions", "tessellator active regions"),
}

CODE_SUFFIXES = (".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".inl", ".ipp")
DOC_SUFFIXES = (".md",)
SKIPPED_DIRS = {".git", "build", ".cache"}

WORD = re.compile(r"\b(" + "|".join(sorted(RENAMES, key=len, reverse=True)) + r")\b")


def check_table():
    assert len(RENAMES) == 81, len(RENAMES)
    news = [n for n, _ in RENAMES.values()]
    texts = [t for _, t in RENAMES.values()]
    assert len(set(news)) == len(news), "two tags given one constant"
    assert len(set(texts)) == len(texts), "two tags given one description"
    for replacement in news + texts:
        assert not WORD.search(replacement), replacement  # keeps a re-run a no-op


def as_identifier(m):
    return RENAMES[m.group(1)][0]


def as_text(m):
    return RENAMES[m.group(1)][1]


def rewrite_code(text):
    """Rewrites C/C++ text: identifiers outside string literals, descriptions
    inside them. Comments count as code (a comment names the constant)."""
    out = []
    i, n = 0, len(text)
    code_start = 0

    def flush_code(end):
        out.append(WORD.sub(as_identifier, text[code_start:end]))

    while i < n:
        c = text[i]
        if c == "/" and text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif c == "/" and text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
        elif c == "'":
            # A character literal (or a digit separator: 1'000, which the
            # scan below passes over as a short literal either way).
            if i > 0 and (text[i - 1].isalnum() and not text[i - 1] in "uUL8"):
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != "'" and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        elif c == '"':
            raw = re.search(r'(?:\bu8|\bu|\bU|\bL)?R$', text[max(0, i - 3):i])
            flush_code(i)
            if raw:
                m = re.match(r'"([^()\\ ]{0,16})\(', text[i:])
                delim = ")" + (m.group(1) if m else "") + '"'
                j = text.find(delim, i + 1)
                j = n if j < 0 else j + len(delim)
            else:
                j = i + 1
                while j < n and text[j] != '"' and text[j] != "\n":
                    j += 2 if text[j] == "\\" else 1
                j = min(n, j + 1)
            out.append(WORD.sub(as_text, text[i:j]))
            i = code_start = j
        else:
            i += 1
    flush_code(n)
    return "".join(out)


def rewrite_doc(text):
    return WORD.sub(as_identifier, text)


def source_files(root):
    try:
        listed = subprocess.run(["git", "-C", root, "ls-files", "-z"], check=True,
                                capture_output=True).stdout.decode().split("\0")
        files = [f for f in listed if f]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for d, dirs, names in os.walk(root):
            dirs[:] = [x for x in dirs if x not in SKIPPED_DIRS and not x.startswith("build")]
            files += [os.path.relpath(os.path.join(d, x), root) for x in names]
    return sorted(f for f in files if f.endswith(CODE_SUFFIXES + DOC_SUFFIXES))


def changed_lines(before, after):
    a, b = before.split("\n"), after.split("\n")
    assert len(a) == len(b), "a rewrite never adds or removes a line"
    return [k + 1 for k, (x, y) in enumerate(zip(a, b)) if x != y]


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    if len(args) != 1:
        sys.exit(__doc__)
    root = args[0]
    fmt = "--no-format" not in argv and shutil.which("clang-format")
    dry = "--dry-run" in argv
    check_table()
    touched = 0
    for rel in source_files(root):
        path = os.path.join(root, rel)
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8", newline="") as f:
            before = f.read()
        if not WORD.search(before):
            continue
        after = rewrite_code(before) if rel.endswith(CODE_SUFFIXES) else rewrite_doc(before)
        if after == before:
            continue
        touched += 1
        print(rel)
        if dry:
            continue
        lines = changed_lines(before, after)
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(after)
        if fmt and rel.endswith(CODE_SUFFIXES):
            ranges = [f"--lines={k}:{k}" for k in lines]
            subprocess.run(["clang-format", "-i", "--style=file", *ranges, path], check=True,
                           cwd=root)
    print(f"{touched} files rewritten", file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv)
