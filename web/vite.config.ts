import { resolve } from "node:path";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

const here = import.meta.dirname;

export default defineConfig({
  plugins: [react()],
  // The address a development build of the app loads the pages from.
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The pages run under a policy without inline scripts; the web view supports module preload.
    modulePreload: { polyfill: false },
    // Every file is embedded in the executable; nothing is inlined as a data URL.
    assetsInlineLimit: 0,
    rollupOptions: {
      input: {
        main: resolve(here, "index.html"),
        overlay: resolve(here, "src/overlay/index.html"),
      },
      // Both pages load one chunk with the code they share.
      output: { chunkFileNames: "assets/shared-[hash].js" },
    },
  },
  test: {
    // expect.poll gives up after 1 s by default: a loaded machine takes longer than that to
    // draw a page's answer. The limit only fails a broken test; the poll ends on the value.
    expect: { poll: { timeout: 15_000 } },
    projects: [
      {
        extends: true,
        test: { name: "unit", include: ["src/**/*.test.ts"], environment: "node" },
      },
      {
        extends: true,
        test: {
          name: "pages",
          include: ["test/pages/**/*.test.ts"],
          environment: "node",
          testTimeout: 30_000,
          hookTimeout: 60_000,
          // One browser per file; files run side by side on CI's two cores.
          maxWorkers: 2,
          sequence: { groupOrder: 1 },
        },
      },
      {
        // Speed targets; run by `npm run bench`, not by the test suite.
        extends: true,
        test: {
          name: "bench",
          include: ["test/bench/**/*.test.ts"],
          environment: "node",
          testTimeout: 60_000,
          hookTimeout: 60_000,
        },
      },
      {
        // Pages in the built program's GTK shell under Xvfb; run by ctest once it is built.
        extends: true,
        test: {
          name: "desktop",
          include: ["test/desktop/**/*.test.ts"],
          environment: "node",
          testTimeout: 180_000,
          hookTimeout: 180_000,
          maxWorkers: 1,
        },
      },
      {
        // Pages against the native dispatch; run by ctest once the native side is built.
        extends: true,
        test: {
          name: "native",
          include: ["test/native/**/*.test.ts"],
          environment: "node",
          testTimeout: 30_000,
          hookTimeout: 60_000,
          sequence: { groupOrder: 2 },
        },
      },
    ],
  },
});
