// Writes the golden output of the upscaling network for the engine's tests: the x4
// model of @upscalerjs/esrgan-slim 1.0.0 run by TensorFlow.js (wasm backend) on a
// 32 x 32 test picture, saved as (128 x 128 x 3) little-endian float32 values, row by
// row, channels innermost. Not part of the build; run it again only when the test
// picture or the model changes:
//
//   npm install @tensorflow/tfjs@4 @tensorflow/tfjs-backend-wasm@4
//   node golden.mjs <model folder with model.json> <output file>
//
// The test picture must match the one the test makes (upscalerGoldenPicture): channel c
// of pixel (x, y) is (x * 37 + y * 11 + c * 85 + ((x / 4 + y / 4) % 2) * 128) % 256.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import * as tf from '@tensorflow/tfjs';
import { setWasmPaths } from '@tensorflow/tfjs-backend-wasm';

const require = createRequire(import.meta.url);
const [modelDir, outFile] = process.argv.slice(2);
if (!modelDir || !outFile) {
  console.error('usage: node golden.mjs <model folder> <output file>');
  process.exit(2);
}

setWasmPaths(path.dirname(require.resolve('@tensorflow/tfjs-backend-wasm/dist/tfjs-backend-wasm.wasm')) + '/');
await tf.setBackend('wasm');

const model = JSON.parse(fs.readFileSync(path.join(modelDir, 'model.json'), 'utf8'));
const manifest = model.weightsManifest[0];
const shard = fs.readFileSync(path.join(modelDir, manifest.paths[0]));
const net = await tf.loadLayersModel(tf.io.fromMemory({
  modelTopology: model.modelTopology,
  weightSpecs: manifest.weights,
  weightData: shard.buffer.slice(shard.byteOffset, shard.byteOffset + shard.byteLength),
}));

const size = 32;
const input = new Float32Array(size * size * 3);
for (let y = 0; y < size; ++y) {
  for (let x = 0; x < size; ++x) {
    for (let c = 0; c < 3; ++c) {
      input[(y * size + x) * 3 + c] = (x * 37 + y * 11 + c * 85 + ((Math.floor(x / 4) + Math.floor(y / 4)) % 2) * 128) % 256;
    }
  }
}
const out = net.predict(tf.tensor4d(input, [1, size, size, 3]));
console.log('output shape', out.shape);
const values = await out.data();
fs.writeFileSync(outFile, Buffer.from(values.buffer, values.byteOffset, values.byteLength));
