// Saving one correction and undoing it from its toast. The history text is written only after
// the list was stored, so a failed save never leaves a corrected row behind a list that lacks
// the word; an undo never overwrites a list that changed after the correction.
import type { TFunction } from "i18next";
import i18n from "../../../shared/i18n";
import { commands, type Result } from "../../../shared/ipc/commands";
import type { AccountStatus, DictEntry } from "../../../shared/ipc/types";
import { toast } from "../../../shared/ui/toasts";
import { accountHolder } from "../../shell/account";
import { undoableList } from "./wordList";

export type Step = () => Promise<Result<null>>;

export type CorrectionOutcome =
  | { kind: "saved" }
  | { kind: "dictionary_failed"; error?: string }
  | { kind: "history_failed" };

export async function saveCorrection(saveList: Step, setHistoryText?: Step): Promise<CorrectionOutcome> {
  try {
    const saved = await saveList();
    if (saved.status === "error") {
      return { kind: "dictionary_failed", error: saved.error };
    }
  } catch {
    return { kind: "dictionary_failed" };
  }
  if (setHistoryText) {
    try {
      if ((await setHistoryText()).status === "error") {
        return { kind: "history_failed" };
      }
    } catch {
      return { kind: "history_failed" };
    }
  }
  return { kind: "saved" };
}

export interface UndoDeps {
  refresh: () => Promise<void>;
  status: () => AccountStatus | null;
  save: (list: DictEntry[]) => Promise<Result<null>>;
  t: TFunction;
}

const appDeps = (): UndoDeps => ({
  refresh: accountHolder.refresh,
  status: accountHolder.getStatus,
  save: (list) => commands.saveDictionary(list),
  t: i18n.getFixedT(null, "translation"),
});

/** The "Undo" of a correction's success toast; reports only through toasts. */
export async function undoCorrection(
  previous: readonly DictEntry[],
  applied: readonly DictEntry[],
  restoreHistory?: Step,
  deps: UndoDeps = appDeps(),
): Promise<void> {
  const { t } = deps;
  try {
    await deps.refresh();
    const status = deps.status();
    if (!status?.online) {
      toast.error(t("settings.dictionary.offline"));
      return;
    }
    if (!status.me) {
      toast.error(t("settings.history.fix.signIn"));
      return;
    }
    const restored = undoableList(previous, applied, status.me.dictionary ?? []);
    if (!restored?.ok) {
      toast.error(t("settings.history.fix.undoChanged"));
      return;
    }
    if ((await deps.save(restored.list)).status === "error") {
      toast.error(t("settings.history.fix.undoError"));
      return;
    }
    if (restoreHistory && (await restoreHistory()).status === "error") {
      toast.error(t("settings.history.fix.undoHistoryError"));
      return;
    }
    toast.success(t(restoreHistory ? "settings.history.fix.undone" : "settings.learn.undone"));
  } catch {
    toast.error(t("settings.history.fix.undoError"));
  } finally {
    await deps.refresh();
  }
}
