import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAction, useSettings } from "../../../shared/hooks";
import { commands } from "../../../shared/ipc/commands";
import type { Suggestion } from "../../../shared/ipc/types";
import { Button } from "../../../shared/ui/Button";
import { ToggleRow } from "../../../shared/ui/SettingRow";
import { toast } from "../../../shared/ui/toasts";
import { accountHolder } from "../../shell/account";
import { undoCorrection } from "./correction";
import { addCorrection, type ListProblem } from "./wordList";
import { ErrorLine } from "./editorParts";

/** Problems no later list can fix: such a suggestion is dismissed rather than kept. */
const NEVER_ADDABLE: readonly ListProblem[] = ["badPair", "wrongInCorrect", "heardLength"];

const samePair = (a: Suggestion, b: Suggestion) => a.wrong === b.wrong && a.right === b.right;

async function dismiss(suggestion: Suggestion): Promise<void> {
  try {
    await commands.learnResolve(suggestion, false);
  } catch (error) {
    console.error("Failed to dismiss a suggestion:", error);
  }
}

/** The switch for learning from the user's own fixes, and the corrections waiting for a decision. */
export function LearnSuggestions() {
  const { t } = useTranslation();
  const { settings, updateSetting, isUpdating } = useSettings();
  const [list, setList] = useState<Suggestion[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");

  // Read once per visit: the list does not move under the user's hand.
  const { run: read } = useAction(() => commands.learnList(), {
    onSuccess: setList,
    onError: (failure) => console.error("Failed to load suggestions:", failure),
  });
  useEffect(() => {
    void read();
  }, [read]);

  const drop = (suggestion: Suggestion) => setList((old) => old.filter((item) => !samePair(item, suggestion)));

  const notThis = async (suggestion: Suggestion) => {
    await dismiss(suggestion);
    drop(suggestion);
  };

  const add = async (suggestion: Suggestion) => {
    setBusy(true);
    setError("");
    try {
      await accountHolder.refresh();
      const status = accountHolder.getStatus();
      if (!status?.online) {
        setError(t("settings.dictionary.offline"));
        return;
      }
      if (!status.me) {
        setError(t("settings.history.fix.signIn"));
        return;
      }
      const before = status.me.dictionary ?? [];
      const next = addCorrection(before, suggestion.wrong, suggestion.right);
      if (!next.ok) {
        setError(t(`settings.dictionary.errors.${next.code}`));
        if (NEVER_ADDABLE.includes(next.code)) {
          await dismiss(suggestion);
          drop(suggestion);
        }
        return;
      }
      const saved = await commands.saveDictionary(next.list);
      if (saved.status === "error") {
        setError(saved.error);
        return;
      }
      await commands.learnResolve(suggestion, true);
      drop(suggestion);
      void accountHolder.refresh();
      toast.success(t("settings.learn.added", { term: suggestion.right }), {
        action: { label: t("settings.history.fix.undo"), onClick: () => void undoCorrection(before, next.list) },
      });
    } catch {
      setError(t("settings.dictionary.errors.saveFailed"));
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      <ToggleRow
        grouped
        label={t("settings.learn.label")}
        description={t("settings.learn.description")}
        descriptionMode="inline"
        checked={settings?.learn_from_edits ?? false}
        updating={isUpdating("learn_from_edits")}
        onChange={(value) => void updateSetting("learn_from_edits", value)}
      />
      {list.length > 0 || error ? (
        <div className="learn-list">
          <ul>
            {list.map((suggestion, index) => (
              // The same pair may wait twice; both lines go together.
              <li key={`${index}:${suggestion.wrong}`} className="learn-item">
                <span className="learn-pair">{t("settings.learn.pair", { wrong: suggestion.wrong, right: suggestion.right })}</span>
                <Button size="sm" disabled={busy} onClick={() => void add(suggestion)}>
                  {t("settings.learn.add")}
                </Button>
                <Button size="sm" variant="secondary" disabled={busy} onClick={() => void notThis(suggestion)}>
                  {t("settings.learn.dismiss")}
                </Button>
              </li>
            ))}
          </ul>
          <ErrorLine text={error} />
        </div>
      ) : null}
    </>
  );
}
