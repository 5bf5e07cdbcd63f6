// Loaded with `node --require` before the Firebase tools: the Authentication emulator builds a
// request validator for every call of its API when it starts (tens of seconds of CPU time), so
// exegesis is told to build each one when its call is first made instead.
"use strict";
const path = require("path");
const tools = path.dirname(require.resolve("firebase-tools/package.json", { paths: [__dirname] }));
const options = require(require.resolve("exegesis/lib/options", { paths: [tools] }));
const compileOptions = options.compileOptions;
options.compileOptions = (given) =>
  compileOptions({ ...given, lazyCompileValidationSchemas: true });
