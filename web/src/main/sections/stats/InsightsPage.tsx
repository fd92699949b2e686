import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useAction } from "../../../shared/hooks";
import { commands } from "../../../shared/ipc/commands";
import type { DictationSummary } from "../../../shared/ipc/types";
import { Button } from "../../../shared/ui/Button";
import { ConfirmButton } from "../../../shared/ui/ConfirmButton";
import { toast } from "../../../shared/ui/toasts";
import { readGoal, readTypingWpm, writeGoal, writeTypingWpm } from "./figures";
import { PERIODS } from "./insights";
import { useSummaryFeed } from "./summaryFeed";
import { ActivityCard, CalendarCard, VoiceCard } from "./DayCards";
import { GoalCard } from "./GoalCard";
import { MetricCards } from "./MetricCards";
import { SharePanel } from "./SharePanel";
import { Dropdown } from "../../../shared/ui/Dropdown";

type Tab = "usage" | "voice";

function Dashboard({ summary }: { summary: DictationSummary }) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<Tab>("usage");
  const [period, setPeriod] = useState(30);
  const [selected, setSelected] = useState<string>();
  const [goal, setGoalState] = useState(readGoal);
  const [typing, setTypingState] = useState(readTypingWpm);
  const [shareOpen, setShareOpen] = useState(false);
  const setGoal = (value: number) => {
    setGoalState(value);
    writeGoal(value);
  };
  const setTyping = (value: number) => {
    setTypingState(value);
    writeTypingWpm(value);
  };
  const tabs: [Tab, string][] = [
    ["usage", t("insights.dashboard.usage")],
    ["voice", t("insights.dashboard.voice")],
  ];
  return (
    <>
      <header className="insights-header">
        <div>
          <p className="insights-eyebrow">{t("insights.dashboard.eyebrow")}</p>
          <h1>{t("insights.dashboard.title")}</h1>
          <p className="insights-hint">{t("insights.dashboard.subtitle")}</p>
        </div>
        <Button size="sm" variant="secondary" aria-controls="insights-share" aria-expanded={shareOpen} onClick={() => setShareOpen(!shareOpen)}>
          {t("insights.dashboard.share")}
        </Button>
      </header>
      {shareOpen ? <SharePanel summary={summary} typing={typing} goal={goal} period={period} /> : null}
      <div className="insights-row insights-controls">
        <div role="tablist">
          {tabs.map(([name, label]) => (
            <button
              key={name}
              type="button"
              role="tab"
              id={`insights-tab-${name}`}
              aria-controls={`insights-panel-${name}`}
              aria-selected={tab === name}
              onClick={() => setTab(name)}
            >
              {label}
            </button>
          ))}
        </div>
        <Dropdown
          label={t("insights.dashboard.period")}
          options={PERIODS.map((days) => ({ value: String(days), label: t("insights.dashboard.lastDays", { count: days }) }))}
          selectedValue={String(period)}
          onSelect={(days) => setPeriod(Number(days))}
        />
      </div>
      <div role="tabpanel" id={`insights-panel-${tab}`} aria-labelledby={`insights-tab-${tab}`}>
        <MetricCards summary={summary} period={period} typing={typing} setTyping={setTyping} />
        {tab === "usage" ? (
          <>
            <GoalCard days={summary.days} goal={goal} setGoal={setGoal} period={period} />
            <ActivityCard days={summary.days} period={period} selected={selected} select={setSelected} />
            <CalendarCard summary={summary} selected={selected} select={setSelected} />
          </>
        ) : (
          <VoiceCard summary={summary} />
        )}
      </div>
      <p className="insights-hint">{t("insights.dashboard.privacy")}</p>
    </>
  );
}

/** The local statistics as a dashboard, with the daily goal, the typing test and the share panel. */
export function InsightsPage() {
  const { t } = useTranslation();
  const feed = useSummaryFeed();
  const { summary, error, refresh } = feed;
  const { run: reset } = useAction(() => commands.resetDictationStats(), {
    onSuccess: () => {
      refresh();
      toast.success(t("settings.data.statsReset"));
    },
    onError: () => toast.error(t("insights.dashboard.resetError")),
  });
  return (
    <section className="page mirn-insights" data-page="stats">
      {summary && error ? (
        <p className="insights-row" role="status">
          {t("insights.dashboard.staleError")}
          <Button size="sm" variant="ghost" onClick={refresh}>
            {t("insights.dashboard.retry")}
          </Button>
        </p>
      ) : null}
      {summary ? (
        <Dashboard summary={summary} />
      ) : (
        <p className="insights-row" role="status">
          {error ? t("insights.dashboard.loadError") : t("insights.dashboard.loading")}
          {error ? (
            <Button size="sm" variant="ghost" onClick={refresh}>
              {t("insights.dashboard.retry")}
            </Button>
          ) : null}
        </p>
      )}
      {summary && summary.dictations > 0 ? (
        <div className="insights-row">
          <span className="insights-hint">{t("insights.resetHint")}</span>
          <ConfirmButton label={t("settings.data.resetStats")} question={t("settings.data.resetStatsConfirm")} action={() => void reset()} />
        </div>
      ) : null}
    </section>
  );
}
