import { useCallback, useEffect, useRef, useState } from "react";
import { useAction, useEvent, useVisibleInterval } from "../../shared/hooks";
import { commands } from "../../shared/ipc/commands";
import { events } from "../../shared/ipc/events";
import { platform } from "../../shared/services/os";

const POLL_MS = 1000;

async function initializeBoth(): Promise<void> {
  const answers = await Promise.all([commands.initializeEnigo(), commands.initializeShortcuts()]);
  const failed = answers.find((answer) => answer.status === "error");
  if (failed && failed.status === "error") {
    throw failed.error;
  }
}

async function initializeLogged(failure: string): Promise<void> {
  try {
    await initializeBoth();
  } catch (error) {
    console.error(failure, error);
  }
}

/** Input and shortcuts can start only once Accessibility is granted. */
export function initializeAfterGrant(): void {
  void initializeLogged("init after AX grant failed");
}

/** The post-onboarding initialisation; a failure is only logged. */
export function initializeAfterOnboarding(): void {
  void initializeLogged("Failed to initialize:");
}

/**
 * The window's view of Accessibility trust: none until the first answer. Off macOS it is
 * granted at once. While it is false the watcher asks again every second, since the
 * event alone may be missed while System Settings has the focus.
 */
export function useTrustWatcher(): boolean | null {
  const macos = platform() === "macos";
  const [trust, setTrust] = useState<boolean | null>(macos ? null : true);
  const last = useRef<boolean | null>(trust);

  const apply = useCallback((value: boolean) => {
    const before = last.current;
    last.current = value;
    setTrust(value);
    // The first answer after unknown is covered by the post-onboarding initialisation.
    if (before === false && value) {
      initializeAfterGrant();
    }
  }, []);

  useEvent(events.axStateEvent, (state) => {
    if (macos) {
      apply(state.trusted);
    }
  });

  // Polls overlap while the system is slow; only the newest one's answer is taken.
  const { run: ask } = useAction(() => commands.getAxState(), {
    onSuccess: (state) => apply(state.trusted),
    onError: () => undefined,
  });

  useEffect(() => {
    if (!macos) {
      return;
    }
    void ask();
  }, [macos, ask]);
  useVisibleInterval(macos && trust === false, POLL_MS, () => void ask(), true);

  return trust;
}
