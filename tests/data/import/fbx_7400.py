#!/usr/bin/env python3
"""Rewrites a binary FBX with 64-bit record headers (version 7500) as 7400,
with 32-bit headers and a null record closing every nested list, leaving out
the top-level sections named in the third argument (comma-separated).

  fbx_7400.py IN.fbx OUT.fbx Definitions,Documents,References,FileId,CreationTime,Creator
"""
import struct, sys
src, dst = sys.argv[1], sys.argv[2]
drop = set(sys.argv[3].split(',')) if len(sys.argv) > 3 and sys.argv[3] else set()
d = open(src, 'rb').read()
assert d[:20] == b'Kaydara FBX Binary  '
ver = struct.unpack_from('<I', d, 23)[0]
big = ver >= 7500
hs = 25 if big else 13

def parse(off):
    if big: end, n, plen = struct.unpack_from('<QQQ', d, off); nl = d[off+24]; p = off+25
    else: end, n, plen = struct.unpack_from('<III', d, off); nl = d[off+12]; p = off+13
    if end == 0: return None, off + hs
    name = d[p:p+nl]; p += nl
    props = d[p:p+plen]; p += plen
    kids = []
    while p < end:
        k, p = parse(p)
        if k is None: break
        kids.append(k)
    return (name, n, props, kids), end

nodes = []
off = 27
while off < len(d):
    k, off = parse(off)
    if k is None: break
    nodes.append(k)

out = bytearray(d[:23] + struct.pack('<I', 7400))
def emit(node):
    name, n, props, kids = node
    start = len(out)
    out.extend(b'\0' * 12); out.append(len(name)); out.extend(name); out.extend(props)
    if kids:
        for k in kids: emit(k)
        out.extend(b'\0' * 13)
    struct.pack_into('<III', out, start, len(out), n, len(props))
for node in nodes:
    if node[0].decode() not in drop: emit(node)
out.extend(b'\0' * 13)
# The footer the format ends with: a fixed id, padding to 16, the version, zeros and a magic.
out.extend(bytes.fromhex('fabc ab09 d0c8 d466 b176 fb83 1cf7 267e'.replace(' ', '')))
out.extend(b'\0' * ((16 - len(out) % 16) % 16 or 16))
out.extend(struct.pack('<I', 7400)); out.extend(b'\0' * 120)
out.extend(bytes.fromhex('f85a8c6a de f5d9 7eec e90c e375 8f29 0b'.replace(' ', '')))
open(dst, 'wb').write(out)
print([k[0].decode() for k in nodes], len(out))
