import { useCallback, useEffect, useRef, useState } from "react";
import { commands } from "../../../shared/ipc/commands";
import { plainEvents } from "../../../shared/ipc/events";
import type { DictationSummary } from "../../../shared/ipc/types";
import { onFocusChanged } from "../../../shared/services/window";
import { useEvent } from "../../../shared/hooks";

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
  const [state, setState] = useState<{ summary: DictationSummary | undefined; error: boolean }>({ summary: undefined, error: false });
  const generation = useRef(0);
  const refresh = useCallback(() => {
    const mine = ++generation.current;
    setState((old) => (old.error ? { ...old, error: false } : old));
    commands.getDictationSummary().then(
      (summary) => mine === generation.current && setState({ summary, error: false }),
      () => mine === generation.current && setState((old) => ({ ...old, error: true })),
    );
  }, []);
  useEffect(() => {
    refresh();
    const stop = onFocusChanged((focused) => focused && refresh());
    return () => {
      stop();
      generation.current += 1;
    };
  }, [refresh]);
  useEvent(plainEvents.statsChanged, refresh);
  return { ...state, refresh };
}
