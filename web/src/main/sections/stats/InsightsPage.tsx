import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { dateLocale } from "../../../shared/i18n";
import { commands } from "../../../shared/ipc/commands";
import type { DayWords, DictationSummary } from "../../../shared/ipc/types";
import { GOAL_PRESETS, GOAL_RANGE, TYPING_SPEEDS } from "../../../shared/storage";
import { Button } from "../../../shared/ui/Button";
import { ConfirmButton } from "../../../shared/ui/ConfirmButton";
import { toast } from "../../../shared/ui/toasts";
import { GoalBar } from "./GoalBar";
import { goalProgress, parseGoal, readGoal, readTypingWpm, savedSeconds, writeGoal, writeTypingWpm } from "./figures";
import {
  averages,
  barHeights,
  busiestDay,
  calendarCells,
  dayLabel,
  longestRun,
  periodFigures,
  PERIODS,
  SHARE_FIELDS,
  shareItems,
  weekdayLabels,
  type ShareField,
  type ShareItem,
} from "./insights";
import { ShareCardImage } from "./ShareCardImage";
import { useSummaryFeed } from "./summaryFeed";
import { TypingTest } from "./TypingTest";

type Tab = "usage" | "voice";

const FIELD_LABELS: Record<ShareField, string> = {
  words: "insights.dashboard.shareField.words",
  saved: "insights.dashboard.shareField.saved",
  streak: "insights.dashboard.shareField.streak",
  wpm: "insights.dashboard.shareField.wpm",
  goal: "insights.dashboard.shareField.goal",
};
const FIELD_PARTS: Record<ShareField, string> = {
  words: "insights.dashboard.sharePart.words",
  saved: "insights.dashboard.sharePart.saved",
  streak: "insights.dashboard.sharePart.streak",
  wpm: "insights.dashboard.sharePart.wpm",
  goal: "insights.dashboard.sharePart.goal",
};
const FIELD_VALUES: Record<ShareField, string> = {
  words: "insights.dashboard.shareCard.value.words",
  saved: "insights.dashboard.shareCard.value.saved",
  streak: "insights.dashboard.shareCard.value.streak",
  wpm: "insights.dashboard.shareCard.value.wpm",
  goal: "insights.dashboard.shareCard.value.goal",
};

function useFormat() {
  const { i18n } = useTranslation();
  const locale = dateLocale(i18n.language);
  return {
    locale,
    number: (n: number, digits = 0) => n.toLocaleString(i18n.language, { maximumFractionDigits: digits }),
    day: (day: DayWords | string) => dayLabel(typeof day === "string" ? day : day.day, locale),
  };
}

function Gauge({ wpm }: { wpm: number | null }) {
  const { t } = useTranslation();
  const fill = wpm === null ? 0 : Math.min(100, wpm / 2.5);
  const arc = "M 20 105 A 90 90 0 0 1 200 105";
  return (
    <div className="insights-gauge">
      <svg viewBox="0 0 220 125" aria-hidden="true">
        <path d={arc} className="insights-gauge-track" pathLength={100} />
        {fill > 0 ? <path d={arc} className="insights-gauge-fill" pathLength={100} strokeDasharray={`${fill} 100`} /> : null}
      </svg>
      <p className="insights-gauge-label">{t("insights.dashboard.yourPace")}</p>
      <p className="insights-gauge-scale">{t("insights.dashboard.gaugeScale")}</p>
    </div>
  );
}

function MetricCards({ summary, period, typing, setTyping }: { summary: DictationSummary; period: number; typing: number; setTyping: (wpm: number) => void }) {
  const { t } = useTranslation();
  const { number } = useFormat();
  const [testOpen, setTestOpen] = useState(false);
  const figures = periodFigures(summary.days, period);
  const change = figures.change;
  return (
    <div className="insights-metrics">
      <section className="insights-card" aria-label={t("insights.dashboard.wpm")}>
        <p className="insights-big">{summary.wpm === null ? t("home.stats.none") : number(summary.wpm)}</p>
        <h3>{t("insights.dashboard.wpm")}</h3>
        <Gauge wpm={summary.wpm} />
        <p className="insights-hint">{summary.wpm === null ? t("insights.dashboard.needSpeech") : t("insights.dashboard.wpmHint")}</p>
      </section>
      <section className="insights-card" aria-label={t("insights.dashboard.saved")}>
        <p className="insights-big" data-figure="saved">
          {number(Math.trunc(savedSeconds(summary, typing) / 60))}
        </p>
        <h3>{t("insights.dashboard.saved")}</h3>
        <label className="insights-row">
          <span>{t("insights.dashboard.typingBaseline")}</span>
          <select aria-label={t("insights.dashboard.typingLabel")} value={typing} onChange={(event) => setTyping(Number(event.target.value))}>
            {TYPING_SPEEDS.map((speed) => (
              <option key={speed} value={speed}>
                {t("insights.dashboard.typingWpm", { wpm: speed })}
              </option>
            ))}
          </select>
        </label>
        <button type="button" className="link-button" aria-controls="insights-typing-test" aria-expanded={testOpen} onClick={() => setTestOpen(!testOpen)}>
          {testOpen ? t("insights.dashboard.typingTestClose") : t("insights.dashboard.typingTestOpen")}
        </button>
        {testOpen ? <TypingTest onSpeed={setTyping} /> : null}
        <p className="insights-hint">{t("insights.dashboard.savedHint")}</p>
        <span className="insights-chip">{t("insights.dashboard.dictations", { value: number(summary.dictations) })}</span>
      </section>
      <section className="insights-card" aria-label={t("insights.dashboard.speechCard")}>
        <p className="insights-big">{number(summary.speak_ms / 60_000, 1)}</p>
        <h3>{t("insights.dashboard.speechCard")}</h3>
        <p className="insights-hint">{t("insights.dashboard.speechTime")}</p>
        <p className="insights-hint">{t("insights.dashboard.speechHint")}</p>
      </section>
      <section className="insights-card insights-card-wide" aria-label={t("insights.dashboard.totalWords")}>
        <p className="insights-big">{number(summary.words)}</p>
        <h3>{t("insights.dashboard.totalWords")}</h3>
        <p className="insights-hint">{t("insights.dashboard.thisMac")}</p>
        <p>{t("insights.dashboard.periodWords", { words: number(figures.words), count: period })}</p>
        {change === undefined ? (
          <p className="insights-hint">{t("insights.dashboard.noBaseline")}</p>
        ) : (
          <span className="insights-chip" data-figure="change">
            {t("insights.dashboard.change", { value: `${change > 0 ? "+" : ""}${number(change)}`, count: period })}
          </span>
        )}
        <p className="insights-hint">{t("insights.dashboard.wordUnit")}</p>
      </section>
    </div>
  );
}

function GoalCard({ days, goal, setGoal, period }: { days: DayWords[]; goal: number; setGoal: (goal: number) => void; period: number }) {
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
      <select
        aria-label={t("insights.dashboard.goalLabel")}
        value={custom === undefined ? String(goal) : "custom"}
        onChange={(event) => {
          if (event.target.value === "custom") setCustom(goal > 0 ? String(goal) : "");
          else {
            setCustom(undefined);
            setGoal(Number(event.target.value));
          }
        }}
      >
        {options.map((value) => (
          <option key={value} value={value}>
            {value === 0 ? t("insights.dashboard.goalOff") : t("insights.dashboard.goalWords", { words: number(value) })}
          </option>
        ))}
        <option value="custom">{t("insights.dashboard.goalCustom")}</option>
      </select>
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

function ActivityCard({ days, period, selected, select }: { days: DayWords[]; period: number; selected?: string; select: (day: string) => void }) {
  const { t } = useTranslation();
  const { number, day: label } = useFormat();
  const figures = periodFigures(days, period);
  const heights = barHeights(figures.days);
  const best = busiestDay(figures.days);
  return (
    <section className="insights-card" aria-label={t("insights.dashboard.activity")}>
      <h3>
        {t("insights.dashboard.activity")} <span className="insights-hint">{t("insights.dashboard.activeDays", { count: figures.active })}</span>
      </h3>
      <div className="insights-bars">
        {figures.days.map((day, i) => {
          const name = t("insights.dashboard.day", { date: label(day), words: number(day.words) });
          return (
            <button
              key={day.day}
              type="button"
              className="insights-bar"
              data-empty={day.words <= 0}
              aria-pressed={selected === day.day}
              title={name}
              aria-label={name}
              style={{ height: `${heights[i]}%` }}
              onClick={() => select(day.day)}
            />
          );
        })}
      </div>
      <div className="insights-axis">
        <span>{figures.days.length > 0 ? label(figures.days[0]) : null}</span>
        <span>{t("insights.today")}</span>
      </div>
      <p>{best ? t("insights.dashboard.best", { date: label(best), words: number(best.words) }) : t("insights.dashboard.empty")}</p>
    </section>
  );
}

function CalendarCard({ summary, selected, select }: { summary: DictationSummary; selected?: string; select: (day: string) => void }) {
  const { t } = useTranslation();
  const { number, day: label, locale } = useFormat();
  const cells = useMemo(() => calendarCells(summary.days), [summary.days]);
  const shownDay = summary.days.find((day) => day.day === selected) ?? summary.days.at(-1);
  return (
    <section className="insights-card" aria-label={t("insights.dashboard.streak", { count: summary.streak })}>
      <h3>{t("insights.dashboard.streak", { count: summary.streak })}</h3>
      <p className="insights-hint">{t("insights.dashboard.longest", { count: longestRun(summary.days) })}</p>
      <p className="insights-hint">{t("insights.dashboard.calendarHint")}</p>
      <div className="insights-calendar">
        <div className="insights-weekdays">
          {weekdayLabels(locale).map((name) => (
            <span key={name}>{name}</span>
          ))}
        </div>
        <div className="insights-grid">
          {cells.map((cell, i) => {
            if (!cell) return <span key={`empty-${i}`} className="insights-cell" data-empty="true" />;
            const name = t("insights.dashboard.day", { date: label(cell.day), words: number(cell.day.words) });
            return (
              <button
                key={cell.day.day}
                type="button"
                className="insights-cell"
                data-level={cell.level}
                aria-pressed={selected === cell.day.day}
                title={name}
                aria-label={name}
                onClick={() => select(cell.day.day)}
              />
            );
          })}
        </div>
      </div>
      <p role="status" className="insights-day-status">
        {shownDay ? t("insights.dashboard.day", { date: label(shownDay), words: number(shownDay.words) }) : null}
      </p>
      <p className="insights-hint">{t("insights.dashboard.calendarScope")}</p>
    </section>
  );
}

function VoiceCard({ summary }: { summary: DictationSummary }) {
  const { t } = useTranslation();
  const { number } = useFormat();
  const average = averages(summary);
  const figures: [string, string][] = [
    [t("insights.dashboard.speechTime"), t("insights.dashboard.minutes", { value: number(summary.speak_ms / 60_000, 1) })],
    [t("insights.dashboard.averageWords"), average.words === undefined ? t("home.stats.none") : number(average.words)],
    [t("insights.dashboard.averageSeconds"), average.seconds === undefined ? t("home.stats.none") : number(average.seconds)],
  ];
  return (
    <section className="insights-card" aria-label={t("insights.dashboard.voice")}>
      <h3>{t("insights.dashboard.voice")}</h3>
      <dl className="insights-voice">
        {figures.map(([name, value]) => (
          <div key={name}>
            <dt>{name}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      <p className="insights-hint">{t("insights.dashboard.voiceHint")}</p>
    </section>
  );
}

function SharePanel({ summary, typing, goal }: { summary: DictationSummary; typing: number; goal: number }) {
  const { t } = useTranslation();
  const { number } = useFormat();
  const [ticked, setTicked] = useState<ReadonlySet<ShareField>>(new Set(["words", "saved", "streak"]));
  const progress = goalProgress(summary.days, goal, 30);
  const items = shareItems(ticked, { summary, savedSeconds: savedSeconds(summary, typing), goal: progress });
  const part = (item: ShareItem) => t(FIELD_PARTS[item.field], { value: number(item.value), of: item.of === undefined ? undefined : number(item.of) });
  const text = items.length === 0 ? "" : `${t("insights.dashboard.shareIntro")} ${items.map(part).join(" · ")}`;
  const copyText = () =>
    navigator.clipboard.writeText(text).then(
      () => toast.success(t("insights.dashboard.copied")),
      () => toast.error(t("insights.dashboard.copyError")),
    );
  const texts = {
    title: t("insights.dashboard.shareCard.title"),
    subtitle: t("insights.dashboard.shareCard.subtitle"),
    tiles: items.slice(0, 5).map((item) => ({
      value: t(FIELD_VALUES[item.field], { value: number(item.value), of: item.of === undefined ? undefined : number(item.of) }),
      label: t(FIELD_LABELS[item.field]),
    })),
  };
  return (
    <section id="insights-share" className="insights-card insights-share" aria-label={t("insights.dashboard.shareTitle")}>
      <h3>{t("insights.dashboard.shareTitle")}</h3>
      <fieldset>
        <legend>{t("insights.dashboard.sharePick")}</legend>
        {SHARE_FIELDS.map((field) => (
          <label key={field} className="insights-check">
            <input
              type="checkbox"
              checked={ticked.has(field)}
              disabled={field === "goal" && goal <= 0}
              onChange={(event) => {
                const next = new Set(ticked);
                if (event.target.checked) next.add(field);
                else next.delete(field);
                setTicked(next);
              }}
            />
            {t(FIELD_LABELS[field])}
          </label>
        ))}
      </fieldset>
      <p className="insights-share-preview" aria-live="polite">
        {text === "" ? t("insights.dashboard.shareNothing") : text}
      </p>
      <div className="insights-row">
        <Button size="sm" disabled={text === ""} onClick={() => void copyText()}>
          {t("insights.dashboard.shareCopy")}
        </Button>
        <span className="insights-hint">{t("insights.dashboard.shareHint")}</span>
      </div>
      {items.length > 0 ? <ShareCardImage items={items} texts={texts} name={text} /> : null}
    </section>
  );
}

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
      {shareOpen ? <SharePanel summary={summary} typing={typing} goal={goal} /> : null}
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
        <select aria-label={t("insights.dashboard.period")} value={period} onChange={(event) => setPeriod(Number(event.target.value))}>
          {PERIODS.map((days) => (
            <option key={days} value={days}>
              {t("insights.dashboard.lastDays", { count: days })}
            </option>
          ))}
        </select>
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
  const reset = () =>
    commands.resetDictationStats().then(
      () => {
        refresh();
        toast.success(t("settings.data.statsReset"));
      },
      () => toast.error(t("insights.dashboard.resetError")),
    );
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
