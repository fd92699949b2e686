// The dashboard's day-by-day cards: the activity bars, the calendar and the voice figures.
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import type { DayWords, DictationSummary } from "../../../shared/ipc/types";
import { averages, barHeights, busiestDay, calendarCells, longestRun, periodFigures, weekdayLabels } from "./insights";
import { useFormat } from "./useFormat";

export function ActivityCard({ days, period, selected, select }: { days: DayWords[]; period: number; selected?: string; select: (day: string) => void }) {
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

export function CalendarCard({ summary, selected, select }: { summary: DictationSummary; selected?: string; select: (day: string) => void }) {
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

export function VoiceCard({ summary }: { summary: DictationSummary }) {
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
