import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { MAIN_PAGE, OVERLAY_PAGE, PageHarness } from "../harness";
import policy from "../policy.json" with { type: "json" };
import { readyApp } from "./fixtures";

const harness = new PageHarness();
beforeAll(() => harness.start());
afterAll(() => harness.stop());
afterEach(() => harness.finish());

describe("the two pages under the production policy", () => {
  it("serves each page as UTF-8 HTML with the production policy", async () => {
    for (const path of [MAIN_PAGE, OVERLAY_PAGE, "/", "/src/overlay/"]) {
      const response = await fetch(`${harness.origin}${path}`);
      expect(response.headers.get("content-type"), path).toBe("text/html; charset=utf-8");
      expect(response.headers.get("content-security-policy"), path).toBe(policy.production);
    }
  });

  it("main page starts in Thai and shows the version the framework reports", async () => {
    const { page, native } = await harness.open(MAIN_PAGE, { commands: readyApp() });
    await expect.poll(() => page.locator("footer .app-version").textContent()).toBe("v4.0.0");
    // The update status, then the dot, then the version: no dot stands alone at the start.
    const footer = await page.locator("footer .footer-right").evaluate((row) => [...row.children].map((child) => child.className));
    expect(footer).toEqual(["update-status", "footer-dot", "app-version"]);
    expect(await page.getByRole("navigation").getAttribute("aria-label")).toBe("เมนู");
    expect(await page.locator("button[data-route=home]").textContent()).toBe("หน้าแรก");
    expect(await page.locator("html").getAttribute("data-platform")).toBe("macos");
    expect(native.callsOf("plugin:app|version")).toEqual([{ cmd: "plugin:app|version", args: {}, label: "main" }]);
  });

  it("sets Thai text in the macOS Thai fonts, else Noto Sans Thai, on both pages", async () => {
    const stack = '"Sukhumvit Set", Thonburi, "Noto Sans Thai", sans-serif';
    for (const path of [MAIN_PAGE, OVERLAY_PAGE]) {
      const { page } = await harness.open(path, { commands: readyApp() });
      expect(await page.evaluate(() => getComputedStyle(document.body).fontFamily), path).toBe(stack);
    }
    // Without a Thai font of its own the machine falls back to whatever covers Thai, or to boxes.
    const { page } = await harness.open(MAIN_PAGE, { commands: readyApp() });
    const home = page.locator("button[data-route=home]");
    await expect.poll(() => home.textContent()).toBe("หน้าแรก");
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("DOM.enable");
    await cdp.send("CSS.enable");
    const { root } = await cdp.send("DOM.getDocument");
    const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: root.nodeId, selector: "button[data-route=home]" });
    const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId });
    expect(fonts.map((font) => font.familyName)).toEqual(["Noto Sans Thai"]);
  });

  it("overlay page follows the capsule events from the native side", async () => {
    const opened = await harness.open(OVERLAY_PAGE);
    const capsule = opened.page.locator(".capsule");
    // The capsule's two events, and the theme the main window's Settings page changes.
    await expect.poll(() => opened.native.callsOf("plugin:event|listen").map((call) => call.args.event)).toEqual(
      expect.arrayContaining(["hide-overlay", "show-overlay", "theme-changed"]),
    );
    expect(opened.native.calls.every((call) => call.label === "recording_overlay")).toBe(true);
    await opened.page.locator(".capsule:not([aria-busy])").waitFor();

    await opened.emit("show-overlay", "recording");
    await expect.poll(() => capsule.getAttribute("data-mode")).toBe("recording");
    await opened.emit("hide-overlay");
    await expect.poll(() => capsule.getAttribute("data-mode")).toBe("hidden");
  });

  it("refuses an inline script on either page", async () => {
    for (const path of [MAIN_PAGE, OVERLAY_PAGE]) {
      const opened = await harness.open(path);
      await opened.page.locator("#root *").first().waitFor({ state: "attached" });
      const ran = await opened.page.evaluate(() => {
        const script = document.createElement("script");
        script.textContent = "window.__inlineRan = true;";
        document.head.append(script);
        return (window as unknown as { __inlineRan?: boolean }).__inlineRan === true;
      });
      expect(ran, path).toBe(false);
      await expect.poll(() => opened.violations.length).toBe(1);
      expect(opened.expectViolations(1)[0]).toMatchObject({ directive: "script-src-elem", blockedURI: "inline" });
    }
  });

  it("lets the pages keep inline styles and data images but not outside connections", async () => {
    const opened = await harness.open(OVERLAY_PAGE);
    const outcome = await opened.page.evaluate(async () => {
      const probe = document.createElement("div");
      probe.style.width = "7px";
      document.body.append(probe);
      const image = new Image();
      const loaded = new Promise<boolean>((done) => {
        image.onload = () => done(true);
        image.onerror = () => done(false);
      });
      image.src =
        "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";
      let fetched = true;
      try {
        await fetch("http://127.0.0.1:1/");
      } catch {
        fetched = false;
      }
      return { width: probe.getBoundingClientRect().width, image: await loaded, fetched };
    });
    expect(outcome).toEqual({ width: 7, image: true, fetched: false });
    await expect.poll(() => opened.violations.length).toBe(1);
    expect(opened.expectViolations(1)[0].directive).toBe("connect-src");
  });
});

describe("the harness itself", () => {
  it("fails a test that leaves a policy violation behind", async () => {
    const opened = await harness.open(MAIN_PAGE);
    await opened.page.evaluate(() => {
      const script = document.createElement("script");
      script.textContent = "void 0;";
      document.head.append(script);
    });
    await expect.poll(() => opened.violations.length).toBe(1);
    await expect(harness.finish()).rejects.toThrow(/policy violation: script-src-elem inline/);
  });

  it("runs the page in Bangkok time with a seeded random source", async () => {
    // The overlay page draws no random numbers of its own before the sample.
    const first = await harness.open(OVERLAY_PAGE, { seed: 7 });
    const second = await harness.open(OVERLAY_PAGE, { seed: 7 });
    const sample = (opened: typeof first) =>
      opened.page.evaluate(() => ({
        hour: new Date().getHours(),
        zone: Intl.DateTimeFormat().resolvedOptions().timeZone,
        draws: [Math.random(), Math.random()],
      }));
    const [a, b] = [await sample(first), await sample(second)];
    expect(a).toEqual(b);
    expect(a.hour).toBe(9);
    expect(a.zone).toBe("Asia/Bangkok");
  });
});
