import { commands } from "../ipc/commands";
import type { TelemetryEvent } from "../ipc/types";

/** Records a usage event; a failure is only logged, as no user waits on it. */
export function track(event: TelemetryEvent): void {
  commands.trackEvent(event).catch((error: unknown) => console.error("Failed to record a usage event:", error));
}
