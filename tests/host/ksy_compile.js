// Compiles a .ksy, given as JSON on standard input, to Python with the
// JavaScript build of the Kaitai Struct compiler, whose only interface is a
// function call. Writes each generated file into OUT_DIR and prints the
// compiler's version.
//   node ksy_compile.js COMPILER_DIR OUT_DIR < format.json
"use strict";
const fs = require("fs");
const path = require("path");

const [compilerDir, outDir] = process.argv.slice(2);
if (!compilerDir || !outDir) {
    console.error("usage: node ksy_compile.js COMPILER_DIR OUT_DIR < format.json");
    process.exit(2);
}
const Compiler = require(path.resolve(compilerDir));
const compiler = new Compiler();
const ksy = JSON.parse(fs.readFileSync(0, "utf8"));
compiler.compile("python", ksy, null, false).then(
    (files) => {
        for (const name of Object.keys(files))
            fs.writeFileSync(path.join(outDir, name), files[name]);
        console.log(compiler.version);
    },
    (error) => {
        console.error("kaitai-struct-compiler: " + String(error));
        process.exit(1);
    });
