// The self-update as the main window drives it: checks, the once-a-day prompt, the
// background download and install, "Update now" and the restart into the update. All on
// the page's one script thread; a generation counter drops the result of a background
// download that outlived a reset, a check counter drops the answer of a check that
// outlived updates being switched off, and the busy flag keeps an install or restart single.
import { commands } from "../../shared/ipc/commands";
import { relaunch } from "../../shared/services/process";
import { check, type DownloadEvent, type Update } from "../../shared/services/updater";
import { storeUpdateNotified, storeUpdatePrompted, updateNotified, updatePrompted } from "../../shared/storage";
import { publishUpdateState } from "./updateState";

export const PROMPT_INTERVAL_MS = 86_400_000;
export const UP_TO_DATE_MS = 3_000;

export interface CheckerState {
  checking: boolean;
  available: boolean;
  availableVersion: string | null;
  installing: boolean;
  progress: number;
  upToDate: boolean;
  promptVersion: string | null;
  readyVersion: string | null;
}

type Phase = "none" | "downloading" | "available" | "ready";

export interface CheckerHooks {
  changed(state: CheckerState): void;
  /** An error toast for an install or restart the user asked for. */
  failed(titleKey: "footer.updateFailed" | "footer.moveToApplications", detail?: string): void;
}

const INITIAL: CheckerState = {
  checking: false,
  available: false,
  availableVersion: null,
  installing: false,
  progress: 0,
  upToDate: false,
  promptVersion: null,
  readyVersion: null,
};

function errorText(error: unknown): string {
  if (typeof error === "string") {
    return error;
  }
  return error instanceof Error ? error.message : String(error);
}

function logged(what: string): (error: unknown) => void {
  return (error) => console.error(what, error);
}

export class UpdateChecker {
  state: CheckerState = INITIAL;
  private enabled = false;
  private manual = false;
  private busy = false;
  private background: { phase: Phase; version: string | null } = { phase: "none", version: null };
  private downloadedUpdate: Update | null = null;
  private installRequested = false;
  private generation = 0;
  /** Raised by every check and by switching updates off. */
  private checks = 0;
  private received = 0;
  private total = 0;
  private upToDateTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly hooks: CheckerHooks) {}

  private set(patch: Partial<CheckerState>): void {
    this.state = { ...this.state, ...patch };
    const s = this.state;
    publishUpdateState({
      version: s.available ? s.availableVersion : null,
      checking: s.checking,
      installing: s.installing,
      progress: s.progress,
      upToDate: s.upToDate,
      ready: s.available && s.readyVersion !== null && s.readyVersion === s.availableVersion,
    });
    this.hooks.changed(s);
  }

  /** Updates became enabled: check at once. */
  enable(): void {
    this.enabled = true;
    void this.check();
  }

  /** Updates are switched off or locked: forget what was found and drop a running download. */
  disable(): void {
    this.enabled = false;
    this.checks += 1;
    this.manual = false;
    clearTimeout(this.upToDateTimer);
    this.set({ checking: false, available: false, upToDate: false });
    commands.setUpdateReady(null, false).catch(logged("Failed to report the update state:"));
    this.resetBackground();
  }

  /** The page goes away; no timer outlives it. */
  dispose(): void {
    this.enabled = false;
    clearTimeout(this.upToDateTimer);
  }

  closePrompt(): void {
    this.set({ promptVersion: null });
  }

  private resetBackground(): void {
    this.generation += 1;
    this.background = { phase: "none", version: null };
    this.downloadedUpdate?.close().catch(logged("Failed to release the update:"));
    this.downloadedUpdate = null;
    this.installRequested = false;
    this.set({ readyVersion: null });
    commands.setUpdateDownloaded(false).catch(logged("Failed to report the downloaded update:"));
  }

  private async report(version: string | null): Promise<void> {
    let firstSighting = false;
    if (version !== null && version !== updateNotified()) {
      storeUpdateNotified(version);
      firstSighting = true;
    }
    await commands.setUpdateReady(version, firstSighting).catch(logged("Failed to report the update state:"));
    this.set({ availableVersion: version });
  }

  checkForUser(): void {
    if (!this.enabled) {
      return;
    }
    this.manual = true;
    void this.check();
  }

  async check(): Promise<void> {
    if (!this.enabled || this.state.checking) {
      return;
    }
    const mine = ++this.checks;
    // A late answer after updates were switched off, or after a newer check began, is dropped.
    const current = () => this.enabled && mine === this.checks;
    this.set({ checking: true });
    try {
      const update = await check();
      if (!current()) {
        return;
      }
      await this.report(update?.version ?? null);
      if (!current()) {
        return;
      }
      if (update) {
        this.set({ available: true, upToDate: false });
        await this.prompt(update.version, current);
        if (current()) {
          void this.download(update);
        }
      } else {
        this.set({ available: false });
        if (this.manual) {
          clearTimeout(this.upToDateTimer);
          this.set({ upToDate: true });
          this.upToDateTimer = setTimeout(() => this.set({ upToDate: false }), UP_TO_DATE_MS);
        }
      }
    } catch (error) {
      console.error("Failed to check for updates:", error);
    } finally {
      if (mine === this.checks) {
        this.manual = false;
        this.set({ checking: false });
      }
    }
  }

  // An automatic check asks at most once per version a day; a check for the user always.
  private async prompt(version: string, current: () => boolean): Promise<void> {
    const manual = this.manual;
    const now = Date.now();
    const last = updatePrompted();
    if (!manual && last && last.version === version && now - last.at < PROMPT_INTERVAL_MS) {
      return;
    }
    storeUpdatePrompted({ version, at: now });
    if (!manual) {
      await commands.showMainWindowCommand().catch(logged("Failed to show the main window:"));
    }
    if (current()) {
      this.set({ promptVersion: version });
    }
  }

  private async download(update: Update): Promise<void> {
    const mine = this.generation;
    const blocked = await commands.updateInstallBlocked().catch(() => true);
    if (!this.enabled || mine !== this.generation) {
      return;
    }
    const { phase, version } = this.background;
    if (this.busy || !update.version || blocked || phase === "downloading" || (phase === "ready" && version === update.version)) {
      return;
    }
    this.background = { phase: "downloading", version: update.version };
    try {
      await update.download();
      if (mine !== this.generation) {
        return;
      }
      // The new version replaces the installed copy; this one keeps running until it restarts.
      await update.install();
      if (mine !== this.generation) {
        return;
      }
      this.downloadedUpdate = update;
      this.background = { phase: "ready", version: update.version };
      this.set({ readyVersion: update.version });
      await commands.setUpdateDownloaded(true).catch(logged("Failed to report the downloaded update:"));
      if (this.installRequested) {
        this.installRequested = false;
        await this.restart(false);
      }
    } catch (error) {
      if (mine !== this.generation) {
        return;
      }
      console.error("Background update download failed:", error);
      this.background = { phase: "available", version: update.version };
      this.installRequested = false;
    }
  }

  /** Marked when the native side asks (the user is away); unmarked when the user asked. */
  async restart(marked: boolean): Promise<void> {
    if (this.busy || this.background.phase !== "ready") {
      return;
    }
    this.busy = true;
    try {
      if (marked) {
        const answer = await commands.markUpdateRestart();
        if (answer.status === "error") {
          console.error("Failed to mark the update restart:", answer.error);
        }
      }
      await relaunch();
    } catch (error) {
      console.error("Failed to restart into the update:", error);
      if (!marked) {
        this.hooks.failed("footer.updateFailed", errorText(error));
      }
    } finally {
      this.busy = false;
    }
  }

  async installNow(): Promise<void> {
    if (!this.enabled || this.busy) {
      return;
    }
    if (this.background.phase === "ready") {
      await this.restart(false);
      return;
    }
    if (this.background.phase === "downloading") {
      this.installRequested = true;
      return;
    }
    if (await commands.updateInstallBlocked().catch(() => false)) {
      this.hooks.failed("footer.moveToApplications");
      return;
    }
    this.busy = true;
    this.received = 0;
    this.total = 0;
    this.set({ installing: true, progress: 0 });
    try {
      const update = await check();
      if (!update) {
        console.log("No update available during install attempt");
        await this.report(null);
        this.set({ available: false });
        return;
      }
      await update.downloadAndInstall((event) => this.progressOf(event));
      await relaunch();
    } catch (error) {
      console.error("Failed to install update:", error);
      this.hooks.failed("footer.updateFailed", errorText(error));
    } finally {
      this.busy = false;
      this.received = 0;
      this.total = 0;
      this.set({ installing: false, progress: 0 });
    }
  }

  private progressOf(event: DownloadEvent): void {
    if (event.event === "Started") {
      this.received = 0;
      this.total = event.data.contentLength ?? 0;
    } else if (event.event === "Progress") {
      this.received += event.data.chunkLength;
    } else {
      return;
    }
    const progress = this.total > 0 ? Math.min(100, Math.round((this.received * 100) / this.total)) : 0;
    this.set({ progress });
  }
}
