import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../../shared/ui/Button";
import { nearestSpeed, typingScore } from "./insights";

/** Times the user typing the sample sentence and sets the nearest offered speed. */
export function TypingTest({ onSpeed }: { onSpeed: (wpm: number) => void }) {
  const { t } = useTranslation();
  const sample = t("insights.dashboard.typingTestSample");
  const [typed, setTyped] = useState("");
  const [start, setStart] = useState<number>();
  const [result, setResult] = useState<{ wpm: number; choice: number } | "short">();

  const done = () => {
    const elapsed = start === undefined ? 0 : Date.now() - start;
    const score = typingScore(typed, sample, elapsed);
    if (score === undefined) {
      setResult("short");
      return;
    }
    const choice = nearestSpeed(score);
    onSpeed(choice);
    setResult({ wpm: score, choice });
  };

  const scored = result !== undefined && result !== "short";
  return (
    <div id="insights-typing-test" className="insights-typing-test">
      <p className="insights-hint">{t("insights.dashboard.typingTestHow")}</p>
      <p className="insights-sample">{sample}</p>
      <textarea
        rows={3}
        spellCheck={false}
        aria-label={t("insights.dashboard.typingTestLabel")}
        value={typed}
        disabled={scored}
        onChange={(event) => {
          setStart((old) => old ?? Date.now());
          setTyped(event.target.value);
          if (result === "short") setResult(undefined);
        }}
      />
      <div className="insights-row">
        <Button size="sm" disabled={typed.trim() === "" || scored} onClick={done}>
          {t("insights.dashboard.typingTestDone")}
        </Button>
        {result === "short" ? <p role="status">{t("insights.dashboard.typingTestShort")}</p> : null}
        {scored ? (
          <>
            <p role="status">{t("insights.dashboard.typingTestResult", { wpm: result.wpm, choice: result.choice })}</p>
            <Button
              size="sm"
              variant="secondary"
              onClick={() => {
                setTyped("");
                setStart(undefined);
                setResult(undefined);
              }}
            >
              {t("insights.dashboard.typingTestAgain")}
            </Button>
          </>
        ) : null}
      </div>
    </div>
  );
}
