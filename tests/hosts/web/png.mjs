// Reads the PNGs the tests compare against: the headless dumps (8-bit indexed, with PLTE) and the
// browser's screenshots (8-bit RGB or RGBA). Every filter type is undone, as any encoder may use
// them.
import {inflateSync} from 'node:zlib';

const channels_of = {
  0: 1,
  2: 3,
  3: 1,
  4: 2,
  6: 4
};

export function read_png(file_bytes) {
  const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  if (!signature.every((b, i) => file_bytes[i] === b)) throw new Error('not a PNG');
  let at = 8;
  let header = null;
  let palette = null;
  const data = [];
  while (at < file_bytes.length) {
    const length = file_bytes.readUInt32BE(at);
    const type = file_bytes.toString('latin1', at + 4, at + 8);
    const body = file_bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      header = {
        width: body.readUInt32BE(0),
        height: body.readUInt32BE(4),
        depth: body[8],
        colour_type: body[9],
        interlace: body[12]
      };
    } else if (type === 'PLTE') {
      palette = Uint8Array.from(body);
    } else if (type === 'IDAT') {
      data.push(body);
    } else if (type === 'IEND') {
      break;
    }
    at += 12 + length;
  }
  if (!header || header.depth !== 8 || header.interlace !== 0) {
    throw new Error('only 8-bit, non-interlaced PNGs are read here');
  }
  const channels = channels_of[header.colour_type];
  const stride = header.width * channels;
  const raw = inflateSync(Buffer.concat(data));
  const pixels = new Uint8Array(stride * header.height);
  for (let row = 0; row < header.height; ++row) {
    const filter = raw[row * (stride + 1)];
    const line = raw.subarray(row * (stride + 1) + 1, (row + 1) * (stride + 1));
    const out = row * stride;
    if (filter === 0) {
      pixels.set(line, out);
      continue;
    }
    for (let i = 0; i < stride; ++i) {
      const left = i >= channels ? pixels[out + i - channels] : 0;
      const up = row > 0 ? pixels[out - stride + i] : 0;
      const up_left = row > 0 && i >= channels ? pixels[out - stride + i - channels] : 0;
      let predictor = 0;
      if (filter === 1)
        predictor = left;
      else if (filter === 2)
        predictor = up;
      else if (filter === 3)
        predictor = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - up_left;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - up_left);
        predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : up_left;
      } else {
        throw new Error(`unknown PNG filter ${filter}`);
      }
      pixels[out + i] = (line[i] + predictor) & 0xff;
    }
  }
  return {...header, channels, palette, pixels};
}
