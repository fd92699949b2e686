// Serves the production build on loopback the way the app's asset table does:
// same lookup order, content types and security policy.
import { readFile } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import { extname, join, resolve } from "node:path";
import policy from "./policy.json" with { type: "json" };

const DIST = resolve(import.meta.dirname, "../dist");

const CONTENT_TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json; charset=utf-8",
  ".svg": "image/svg+xml; charset=utf-8",
  ".webp": "image/webp",
  ".png": "image/png",
};

async function lookup(path: string): Promise<{ path: string; body: Buffer } | undefined> {
  for (const candidate of [path, `${path}.html`, `${path}/index.html`, "/index.html"]) {
    if (candidate.split("/").includes("..")) {
      continue;
    }
    try {
      return { path: candidate, body: await readFile(join(DIST, candidate)) };
    } catch {
      // next candidate
    }
  }
  return undefined;
}

export interface PageServer {
  origin: string;
  close(): Promise<void>;
}

export async function startServer(): Promise<PageServer> {
  const server: Server = createServer((request, response) => {
    const raw = (request.url ?? "/").split(/[?#]/)[0];
    let path = decodeURIComponent(raw).replace(/\/$/, "").replace(/^\//, "");
    path = `/${path || "index.html"}`;
    void lookup(path).then((found) => {
      if (!found) {
        response.writeHead(404).end();
        return;
      }
      const headers: Record<string, string> = {
        "Content-Type": CONTENT_TYPES[extname(found.path)] ?? "application/octet-stream",
      };
      if (found.path.endsWith(".html")) {
        headers["Content-Security-Policy"] = policy.production;
      }
      response.writeHead(200, headers).end(found.body);
    });
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const address = server.address();
  if (!address || typeof address === "string") {
    throw new Error("page server has no port");
  }
  return {
    origin: `http://127.0.0.1:${address.port}`,
    close: () => new Promise((done) => server.close(() => done())),
  };
}
