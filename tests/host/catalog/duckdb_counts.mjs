// The rows of each TABLE.jsonl in DIR as DuckDB reads them, as one JSON
// object {"TABLE": N, ...} on standard output:
//   node duckdb_counts.mjs DUCKDB_DIR DIR TABLE...
// DuckDB comes from the npm registry (@duckdb/node-api, whose
// @duckdb/node-bindings-linux-x64 holds the library), installed into
// DUCKDB_DIR in the build tree by scripts/lib/setup.sh.
import { createRequire } from "node:module";

const [duckdbDir, dir, ...tables] = process.argv.slice(2);
const { DuckDBInstance } = createRequire(`${duckdbDir}/`)("@duckdb/node-api");
const instance = await DuckDBInstance.create(":memory:");
const connection = await instance.connect();
const counts = {};
for (const table of tables) {
    const path = `${dir}/${table}.jsonl`.replaceAll("'", "''");
    const reader = await connection.runAndReadAll(
        `SELECT count(*) AS n FROM read_json('${path}', format = 'newline_delimited')`);
    counts[table] = Number(reader.getRows()[0][0]);
}
console.log(JSON.stringify(counts));
