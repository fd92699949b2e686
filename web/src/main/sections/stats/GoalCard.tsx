// The daily word goal: today's progress, the days it was met, and the goal's choice.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { DayWords } from "../../../shared/ipc/types";
import { GOAL_PRESETS, GOAL_RANGE } from "../../../shared/storage";
import { Button } from "../../../shared/ui/Button";
import { GoalBar } from "./GoalBar";
import { goalProgress, parseGoal } from "./figures";
import { useFormat } from "./useFormat";
import { Dropdown } from "../../../shared/ui/Dropdown";

export function GoalCard({ days, goal, setGoal, period }: { days: DayWords[]; goal: number; setGoal: (goal: number) => void; period: number }) {
  const { t } = useTranslation();
  const { number } = useFormat();
  const [custom, setCustom] = useState<string>();
  const progress = goalProgress(days, goal, period);
  const options: number[] = [...GOAL_PRESETS];
  if (!options.includes(goal)) options.push(goal);
  const parsed = custom === undefined ? 0 : parseGoal(custom);
  const saveCustom = () => {
    if (parsed > 0) {
      setGoal(parsed);
      setCustom(undefined);
    }
  };
  return (
    <section className="insights-card" aria-label={t("insights.dashboard.goalTitle")}>
      <h3>{t("insights.dashboard.goalTitle")}</h3>
      <Dropdown
        label={t("insights.dashboard.goalLabel")}
        options={[
          ...options.map((value) => ({
            value: String(value),
            label: value === 0 ? t("insights.dashboard.goalOff") : t("insights.dashboard.goalWords", { words: number(value) }),
          })),
          { value: "custom", label: t("insights.dashboard.goalCustom") },
        ]}
        selectedValue={custom === undefined ? String(goal) : "custom"}
        onSelect={(value) => {
          if (value === "custom") setCustom(goal > 0 ? String(goal) : "");
          else {
            setCustom(undefined);
            setGoal(Number(value));
          }
        }}
      />
      {custom !== undefined ? (
        <div className="insights-row">
          <input
            type="number"
            className="text-input text-input-compact"
            min={GOAL_RANGE.min}
            max={GOAL_RANGE.max}
            step={10}
            inputMode="numeric"
            autoFocus
            aria-label={t("insights.dashboard.goalCustomLabel")}
            aria-invalid={custom !== "" && parsed === 0}
            value={custom}
            onChange={(event) => setCustom(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") saveCustom();
            }}
          />
          <span>{t("insights.dashboard.goalCustomUnit")}</span>
          <Button size="sm" disabled={parsed <= 0} onClick={saveCustom}>
            {t("insights.dashboard.goalCustomSave")}
          </Button>
          <Button size="sm" variant="ghost" onClick={() => setCustom(undefined)}>
            {t("insights.dashboard.goalCustomCancel")}
          </Button>
          <p className="insights-hint">{t("insights.dashboard.goalCustomHint", { min: number(GOAL_RANGE.min), max: number(GOAL_RANGE.max) })}</p>
        </div>
      ) : null}
      {progress ? (
        <>
          <p>{t("insights.dashboard.goalToday", { words: number(progress.today), goal: number(goal) })}</p>
          <GoalBar label={t("insights.dashboard.goalLabel")} pct={progress.pct} met={progress.met} />
          <p className="insights-goal-line">
            {progress.met ? t("insights.dashboard.goalMet") : t("insights.dashboard.goalLeft", { left: number(progress.left) })}
            {" · "}
            {t("insights.dashboard.goalDays", { met: progress.metDays, count: progress.windowDays })}
          </p>
          {progress.streak >= 2 ? (
            <p>
              {progress.met
                ? t("insights.dashboard.goalStreak", { count: progress.streak })
                : t("insights.dashboard.goalStreakKeep", { count: progress.streak })}
            </p>
          ) : null}
        </>
      ) : (
        <p className="insights-hint">{t("insights.dashboard.goalEmpty")}</p>
      )}
      <p className="insights-hint">{t("insights.dashboard.goalHint")}</p>
    </section>
  );
}
