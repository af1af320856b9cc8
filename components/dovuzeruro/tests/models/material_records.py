"""Material prototype records written with struct, checked against what the C++ reader makes of them.

make DIR: writes DIR/<case>.bin and DIR/manifest.json (the 174 property names and their hashes).
check DIR: compares DIR/<case>.json (the reader's JSON) or DIR/<case>.error (its error line) with what
each record holds; prints every difference and exits 1 when there is one.
"""

import json
import math
import os
import struct
import sys

NAMES = [
    'AHArray', 'ODMap', 'RNAOArray', 'RNBMap', 'addSheenTintColor', 'alphaMul', 'alphaPow',
    'alphaReference', 'alphaTestEnable', 'ambientOcclusionMap', 'animEmissionPower', 'animMap',
    'animScale', 'blendMap', 'blazeNoiseMap', 'blurAmount', 'borderColor', 'colorIceParallaxRampMax',
    'colorIceParallaxRampMin', 'colorIceRampMax', 'colorIceRampMin', 'detailAlbedoInfluence',
    'detailFadeDistance', 'detailMap', 'detailNormalInfluence', 'detailScale', 'diffuseMap',
    'directLightShadowMap', 'distortMap', 'doubleSided', 'emissionColor', 'emissivePower',
    'enableForegroundFoil', 'enableHolographic', 'enableRadialOpacity', 'foamColor', 'foilHSpeed',
    'foilScale', 'foilSpeed', 'g_albedoMap', 'g_autoScaleTiles', 'g_bakedDirLightSettings',
    'g_bakedIndirLightSettings', 'g_detailAlbedoInfluence', 'g_detailFadeDistance',
    'g_detailGlossInfluence', 'g_detailNormalInfluence', 'g_detailScale', 'g_detailScaleU',
    'g_detailScaleV', 'g_floatingAmplitude', 'g_floatingPeriod', 'g_legacyAlbedoMul',
    'g_legacyAlbedoToSpecular', 'g_legacyGlossRemap', 'g_legacySpecularMul', 'g_legacySpecularPow',
    'g_metallic', 'g_overlayDepth', 'g_overlayDetail', 'g_overlayOpacity', 'g_pendulumAmplitude',
    'g_pendulumPeriod', 'g_pendulumRotation', 'g_texanimBoxOrigin', 'g_texanimBoxSize',
    'g_texanimFrameNum', 'g_texanimFramesPerSecond', 'g_texanimFramesPerSecondSpread',
    'g_texanimOriginalMeshBoxSize', 'g_texanimPivotNum', 'g_texanimTexture_pos',
    'g_texanimTexture_posn', 'g_texanimTexture_rot', 'g_texanimTexture_tb', 'g_texanimVertexNum',
    'g_texanimWidth', 'g_tilesIndex', 'g_tilesScale', 'g_translucency', 'g_translucencyDiffuseFactor',
    'g_translucencyDirectMin', 'g_translucencyFaceSelection', 'g_translucencyHighlightFactor',
    'g_translucencyHighlightPower', 'g_translucencyIndirectFactor', 'glassAbsorptionCoef',
    'glassColor', 'glassGlossiness', 'glassSpecular', 'glassSubmaterialGlossiness',
    'glassSubmaterialSpecular', 'glassSubmaterialThreshold', 'glassTint', 'glitchLineOffset',
    'glitchLinePeriod', 'glitchLineWidth', 'glintsChannelMask', 'glintsChannelSource',
    'glintsDirectIntensity', 'glintsHeightMaskMin', 'glintsInirectIntensity', 'glowColor',
    'glowStrength', 'iceChannelMask', 'iceGlobalInfluence', 'iceIntensityDirect',
    'iceIntensityIndirect', 'iceIntensitySunIndirect', 'iceMaxDepth', 'iceSunIndirectPower',
    'iceTransmissionDepthMult', 'iceTransmissionDepthPower', 'imageTexture', 'imgFoilColor',
    'incandescenceMap', 'indirectLightAOMap', 'indirectLightMul', 'legacyAlbedoMul',
    'legacyAlbedoToSpecular', 'legacySpecularMul', 'legacySpecularPow', 'magmaFlowTexture',
    'magmaFrequency', 'magmaLuminance', 'magmaStep', 'magmaTexture', 'magmaVelocity', 'markColor',
    'maskColor1', 'maskColor2', 'maskSmooth', 'maskSpeed', 'maskTexture', 'metallicGlossMap',
    'normalMap', 'normalsHardness', 'pulsePeriod', 'refractionColor', 'refractionMult',
    'refractionParallaxPercent', 'sandChannelMask', 'scanlineFreq', 'scanlineStrength', 'shakeFactor',
    'sheen', 'sheenChannelMask', 'sheenRoughness', 'sheenTint', 'sideFalloffPow', 'slidePeriod',
    'snowChannelMask', 'speed1', 'speed2', 'sssAttenuation', 'sssScatterColor', 'sssShadowAttenuation',
    'sssSunInfluence', 'sunDiffuseMult', 'sunSpecMult', 'sunSpecularMult', 'texAddressMode',
    'textureOffset', 'textureScale', 'topCutting', 'topScale', 'topScaleFalloffPow',
    'transitionDuration', 'waterfallColor', 'waveScaleX', 'waveSpeed', 'waveSpeedX', 'waveSpeedY',
    'YScale',
]


def murmur3_32(data, seed=0):
    c1, c2, mask = 0xCC9E2D51, 0x1B873593, 0xFFFFFFFF

    def rotl(x, r):
        return ((x << r) | (x >> (32 - r))) & mask

    h = seed
    whole = len(data) - len(data) % 4
    for i in range(0, whole, 4):
        k = int.from_bytes(data[i:i + 4], 'little')
        k = (rotl((k * c1) & mask, 15) * c2) & mask
        h = (rotl(h ^ k, 13) * 5 + 0xE6546B64) & mask
    k = 0
    for shift, byte in enumerate(data[whole:]):
        k |= byte << (8 * shift)
    if len(data) % 4:
        h ^= (rotl((k * c1) & mask, 15) * c2) & mask
    h ^= len(data)
    h ^= h >> 16
    h = (h * 0x85EBCA6B) & mask
    h ^= h >> 13
    h = (h * 0xC2B2AE35) & mask
    h ^= h >> 16
    return h


def f32(x):
    try:
        return struct.unpack('<f', struct.pack('<f', x))[0]
    except OverflowError:  # beyond the largest float, even after rounding
        return math.copysign(math.inf, x)


def json_number(x):
    """The float the reader must write: the shortest decimal that reads back as the same f32."""
    x = f32(x)
    if math.isnan(x) or math.isinf(x):
        return None
    for digits in range(1, 10):
        text = '%.*g' % (digits, x)
        if f32(float(text)) == x:
            return float(text)
    raise AssertionError(x)


TYPES = ['Bool', 'Int32', 'FloatA', 'FloatB', 'Texture', 'Vec2', 'Vec3', 'Vec4', 'Matrix4x4'] + ['invalid'] * 7
VARIANTS = ['Bool', 'Int32', 'Float', 'Float', 'Texture', 'Vec2', 'Vec3', 'Vec4', 'Matrix4x4'] + ['invalid'] * 7
FORMATS = ['<B', '<i', '<f', '<f', '<Q', '<2f', '<3f', '<4f', '<16f'] + ['<B'] * 7


def record(props, arrays, count=None, hashes_at=None, types_at=None, size=None, flags=0x0102, shader=0xA0B0C0D,
           material_hash=0x0123456789ABCDEF):
    """props: (name hash, type code, array index); arrays: type code -> list of values, laid out in order
    after the record; the offsets can be forced."""
    body = bytearray(120)
    tail = bytearray()

    def place(blob):
        at = 120 + len(tail)
        tail.extend(blob)
        return at

    h_at = place(b''.join(struct.pack('<I', h) for h, _, _ in props))
    t_at = place(b''.join(struct.pack('<H', t | i << 4) for _, t, i in props))
    value_at = [0] * 16
    for code, values in arrays.items():
        while len(tail) % 8:
            tail.append(0xCD)
        value_at[code] = place(b''.join(
            struct.pack(FORMATS[code], *(v if isinstance(v, (list, tuple)) else [v])) for v in values))
    struct.pack_into('<HHI', body, 0, len(props) if count is None else count, flags, shader)
    body[8:16] = b'\xEE' * 8
    struct.pack_into('<QQ', body, 16, h_at if hashes_at is None else hashes_at, t_at if types_at is None else types_at)
    struct.pack_into("<9Q", body, 32, *value_at[:9])
    struct.pack_into('<QQ', body, 104, material_hash, 0x7777)
    data = bytes(body + tail)
    if size is not None:
        data = data[:size] if size <= len(data) else data + bytes(size - len(data))
    expected = {'property_count': len(props) if count is None else count, 'flags': flags, 'shader_id': shader,
                'material_hash': material_hash, 'properties': []}
    for h, t, i in props:
        prop = {}
        if h in BY_HASH:
            prop['name'] = BY_HASH[h]
        prop.update(name_hash=h, property_type=TYPES[t], array_index=i, value=None)
        values = arrays.get(t, [])
        if value_at[t] and i < len(values) and value_at[t] + (i + 1) * struct.calcsize(FORMATS[t]) <= len(data):
            v = values[i]
            if t == 0:
                v = v != 0
            elif t in (2, 3):
                v = json_number(v)
            elif t >= 5:
                v = [json_number(x) for x in v]
            prop['value'] = {VARIANTS[t]: v}
        expected['properties'].append(prop)
    return data, expected


BY_HASH = {murmur3_32(n.encode()): n for n in NAMES}


def h(name):
    return murmur3_32(name.encode())


def cases():
    nan, inf = float('nan'), float('inf')
    textures = [0] * 4096
    textures[0], textures[1], textures[4095] = 0x1122334455667788, 0x99, 0xFEED
    full = record(
        [(h('diffuseMap'), 4, 0), (h('alphaTestEnable'), 0, 1), (h('g_tilesIndex'), 1, 0), (h('alphaMul'), 2, 0),
         (h('alphaPow'), 3, 1), (0xDEADBEEF, 2, 1), (h('textureScale'), 5, 0), (h('foamColor'), 6, 0),
         (h('glowColor'), 7, 0), (h('g_texanimBoxOrigin'), 8, 0), (h('normalMap'), 4, 4095), (h('diffuseMap'), 4, 1),
         (h('blendMap'), 1, 2)],
        {0: [0, 7], 2: [0.1, 1e-45], 3: [2.0, 3.4028234663852886e38], 4: textures, 5: [(1.0, -2.5)],
         6: [(0.5, 0.25, 16777216.0)], 7: [(nan, inf, -0.0, 1e20)], 8: [[k * 0.5 - 3 for k in range(16)]],
         1: [-5]})  # the Int32 array is last: its third element would lie past the end
    yield 'full', full
    # Vec3 has no value array; the Vec2 element lies one byte past the end.
    sparse = record([(h('foamColor'), 6, 0), (h('textureScale'), 5, 0), (h('sheen'), 3, 0)], {3: [0.75], 5: [(1, 2)]})
    yield 'sparse', (sparse[0][:-1], dict(sparse[1], properties=[
        dict(p, value=None) if p['property_type'] == 'Vec2' else p for p in sparse[1]['properties']]))
    yield 'empty', record([], {}, count=0, hashes_at=1 << 63, types_at=(1 << 64) - 1, size=120)
    yield 'short', (bytes(119), 'data too short: need 120 bytes at offset 0x0, have 119')
    bad, _ = record([(h('sheen'), 2, 0), (h('speed1'), 8, 0), (h('speed2'), 9, 0)], {})
    yield 'bad_type', (bad, 'invalid property type 9 at property index 2')
    n = 4
    data, _ = record([(1, 0, 0)] * n, {})
    size = len(data)
    past, _ = record([(1, 0, 0)] * n, {}, hashes_at=size - 8, types_at=120)
    yield 'hashes_past_end', (past, f'data too short: need {size + 8} bytes at offset 0x{size - 8:X}, have {size}')
    types, _ = record([(1, 0, 0)] * n, {}, hashes_at=120, types_at=size - 2)
    yield 'types_past_end', (types, f'data too short: need {size + 6} bytes at offset 0x78, have {size}')
    wrap, _ = record([(1, 0, 0)] * 2, {}, hashes_at=(1 << 64) - 4, types_at=120)
    yield 'wrapping', (wrap, f'data too short: need {(1 << 64) - 1} bytes at offset 0xFFFFFFFFFFFFFFFC, have {len(wrap)}')


def make(folder):
    hashes = [murmur3_32(n.encode()) for n in NAMES]
    assert len(NAMES) == 174 and len(set(hashes)) == 174, 'the names must have distinct hashes'
    for name, (data, _) in cases():
        with open(os.path.join(folder, name + '.bin'), 'wb') as out:
            out.write(data)
    with open(os.path.join(folder, 'manifest.json'), 'w') as out:
        json.dump({'names': NAMES, 'hashes': hashes, 'cases': [name for name, _ in cases()]}, out)


def check(folder):
    problems = []
    for name, (_, expected) in cases():
        if isinstance(expected, str):
            path = os.path.join(folder, name + '.error')
            got = open(path).read() if os.path.exists(path) else '(parsed)'
            if got != expected:
                problems.append(f'{name}: error {got!r}, expected {expected!r}')
            continue
        path = os.path.join(folder, name + '.json')
        if not os.path.exists(path):
            problems.append(f'{name}: no JSON, error {open(os.path.join(folder, name + ".error")).read()!r}')
            continue
        text = open(path).read()
        if text != json.dumps(expected, indent=2):
            problems.append(f'{name}: JSON differs:\n{text}\nexpected:\n{json.dumps(expected, indent=2)}')
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    if sys.argv[1] == 'make':
        make(sys.argv[2])
    else:
        sys.exit(check(sys.argv[2]))
