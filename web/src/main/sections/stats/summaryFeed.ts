import { useEffect } from "react";
import { commands } from "../../../shared/ipc/commands";
import { plainEvents } from "../../../shared/ipc/events";
import type { DictationSummary } from "../../../shared/ipc/types";
import { onFocusChanged } from "../../../shared/services/window";
import { useCommand, useEvent } from "../../../shared/hooks";

export interface SummaryFeed {
  summary: DictationSummary | undefined;
  /** The newest load failed; the summary shown is an older one, if any. */
  error: boolean;
  refresh(): void;
}

/**
 * The dictation summary of one page, read again after every counted paste or reset and
 * whenever the window gains the focus. A failed load keeps the figures already shown.
 */
export function useSummaryFeed(): SummaryFeed {
  const { value: summary, error, loading, reload: refresh } = useCommand(() => commands.getDictationSummary(), []);
  useEffect(() => onFocusChanged((focused) => focused && refresh()), [refresh]);
  useEvent(plainEvents.statsChanged, refresh);
  // A load on its way hides the last failure; its own failure shows it again.
  return { summary, error: error !== undefined && !loading, refresh };
}
