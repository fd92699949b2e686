// Page test harness: Debian's Chromium driven by playwright-core against the production
// build, with the fake bridge installed before load, a page clock, the Bangkok time zone,
// seeded randomness and the production security policy. Any policy violation or page
// error fails the test unless the test says it expected it.
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { installFakeBridge, type FakeBridgeConfig } from "./fake-bridge";
import { FakeNative, type CommandTable } from "./fake-native";
import { startServer, type PageServer } from "./server";

export const CHROMIUM = process.env.MIRN_CHROMIUM ?? "/usr/bin/chromium";
export const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export const MAIN_PAGE = "/index.html";
export const OVERLAY_PAGE = "/src/overlay/index.html";

/** A fixed instant in Bangkok: 15 January 2026, 09:00. */
export const DEFAULT_NOW = Date.parse("2026-01-15T09:00:00+07:00");

export interface OpenOptions {
  /** Window label; defaults to "recording_overlay" for the overlay page, else "main". */
  label?: string;
  commands?: CommandTable;
  platform?: string;
  locale?: string | null;
  now?: number;
  seed?: number;
  reducedMotion?: "reduce" | "no-preference";
  colorScheme?: "light" | "dark";
  /** false leaves the page its own time, timers and frames (benchmarks); a page clock by default. */
  pageClock?: boolean;
  /**
   * The page opens with its clock stopped at `now`: only the test moves it, so what the page
   * times cannot depend on how long the machine takes between two of the test's steps.
   */
  pausedClock?: boolean;
}

export interface Violation {
  directive: string;
  blockedURI: string;
  sample: string;
}

export interface OpenedPage {
  page: Page;
  native: FakeNative;
  violations: Violation[];
  pageErrors: string[];
  /** Delivers a native event to the page's listeners. */
  emit(event: string, payload?: unknown): Promise<void>;
  /** Delivers one frame to a callback the page registered (channels). */
  callback(id: number, payload: unknown): Promise<void>;
  /** Forgets violations the test provoked on purpose. */
  expectViolations(count: number): Violation[];
}

// Math.random becomes a seeded generator (mulberry32) so that runs repeat exactly.
function seedRandom(seed: number): void {
  let state = seed >>> 0;
  Math.random = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function reportViolations(): void {
  document.addEventListener("securitypolicyviolation", (event) => {
    const report = (window as unknown as { __mirnCspViolation: (v: unknown) => void }).__mirnCspViolation;
    report({
      directive: event.effectiveDirective,
      blockedURI: event.blockedURI,
      sample: event.sample,
    });
  });
}

export class PageHarness {
  private browser?: Browser;
  private server?: PageServer;
  private contexts: BrowserContext[] = [];
  private opened: OpenedPage[] = [];

  async start(): Promise<void> {
    this.server = await startServer();
    this.browser = await chromium.launch({
      executablePath: CHROMIUM,
      // Playwright gives every launch a fresh temporary profile of its own.
      args: CHROMIUM_ARGS,
      headless: true,
    });
  }

  async stop(): Promise<void> {
    await this.browser?.close();
    await this.server?.close();
  }

  get origin(): string {
    return this.server!.origin;
  }

  async open(path: string, options: OpenOptions = {}): Promise<OpenedPage> {
    const label = options.label ?? (path.startsWith("/src/overlay") ? "recording_overlay" : "main");
    const context = await this.browser!.newContext({
      timezoneId: "Asia/Bangkok",
      locale: "th-TH",
      reducedMotion: options.reducedMotion ?? "reduce",
      colorScheme: options.colorScheme ?? "light",
      serviceWorkers: "block",
    });
    this.contexts.push(context);
    if (options.pageClock !== false) {
      const now = options.now ?? DEFAULT_NOW;
      await context.clock.install({ time: now });
      // Before any page exists this only records the pause: the page's clock starts stopped.
      if (options.pausedClock) await context.clock.pauseAt(now);
    }

    const native = new FakeNative({ label, commands: options.commands, locale: options.locale });
    const violations: Violation[] = [];
    const pageErrors: string[] = [];
    await context.exposeFunction("__mirnFakeInvoke", (cmd: string, args: unknown) => native.send(cmd, args));
    await context.exposeFunction("__mirnCspViolation", (violation: Violation) => violations.push(violation));

    const bridge: FakeBridgeConfig = { label, os: { platform: options.platform ?? "macos", version: "14.5" } };
    await context.addInitScript({
      content: [
        `(${seedRandom.toString()})(${options.seed ?? 1});`,
        `(${reportViolations.toString()})();`,
        `(${installFakeBridge.toString()})(window, ${JSON.stringify(bridge)},`,
        `  (cmd, args) => window.__mirnFakeInvoke(cmd, args));`,
      ].join("\n"),
    });

    const page = await context.newPage();
    page.on("pageerror", (error) => pageErrors.push(String(error)));
    const opened: OpenedPage = {
      page,
      native,
      violations,
      pageErrors,
      emit: (event, payload) =>
        page.evaluate(([name, value]) => {
          (window as unknown as { __MIRN_FAKE__: { emit(e: unknown, p: unknown): void } }).__MIRN_FAKE__.emit(name, value);
        }, [event, payload ?? null] as const),
      callback: (id, payload) =>
        page.evaluate(([target, value]) => {
          (window as unknown as { __MIRN_FAKE__: { callback(i: unknown, p: unknown): void } }).__MIRN_FAKE__.callback(target, value);
        }, [id, payload] as const),
      expectViolations: (count) => {
        if (violations.length !== count) {
          throw new Error(`expected ${count} policy violations, saw ${JSON.stringify(violations)}`);
        }
        return violations.splice(0, count);
      },
    };
    this.opened.push(opened);
    await page.goto(`${this.origin}${path}`);
    return opened;
  }

  /** Closes the test's pages; fails on any policy violation or page error left over. */
  async finish(): Promise<void> {
    const opened = this.opened.splice(0);
    const contexts = this.contexts.splice(0);
    await Promise.all(contexts.map((context) => context.close()));
    const problems = opened.flatMap((entry) => [
      ...entry.violations.map((v) => `policy violation: ${v.directive} ${v.blockedURI} ${v.sample}`),
      ...entry.pageErrors.map((e) => `page error: ${e}`),
    ]);
    if (problems.length) {
      throw new Error(problems.join("\n"));
    }
  }
}
