import { useTranslation } from "react-i18next";
import { pluralForm } from "../../../shared/plural";
import { goalProgress, readGoal, readTypingWpm, savedLabel, savedSeconds } from "../stats/figures";
import { GoalBar } from "../stats/GoalBar";
import type { SummaryFeed } from "../stats/summaryFeed";

/** Four figures of the summary and today's goal; the stored choices are read on every draw. */
export function HomeStatsCard({ feed }: { feed: SummaryFeed }) {
  const { t, i18n } = useTranslation();
  const { summary } = feed;
  const number = (n: number) => n.toLocaleString(i18n.language);
  const none = t("home.stats.none");
  const wpm = readTypingWpm();
  const goal = readGoal();
  const saved = summary ? savedLabel(savedSeconds(summary, wpm)) : undefined;
  const progress = summary ? goalProgress(summary.days, goal, 7) : undefined;
  const streak = summary?.streak ?? 0;
  const tiles: [string, string][] = [
    [t("home.stats.words"), summary ? number(summary.words) : none],
    [t("home.stats.wpm"), summary && summary.wpm !== null ? number(summary.wpm) : none],
    [t("home.stats.streak"), t(`home.stats.streakDays_${pluralForm(i18n.language, streak)}`, { count: streak })],
    [t("home.stats.saved"), saved ? t(saved.key, { n: saved.n }) : none],
  ];
  return (
    <section className="home-card home-stats">
      <dl className="home-stats-tiles">
        {tiles.map(([label, value]) => (
          <div key={label} className="home-stats-tile">
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      {progress ? (
        <div className="home-goal">
          <GoalBar label={t("home.stats.goalLabel")} pct={progress.pct} />
          <p className="home-goal-line">
            {progress.met
              ? t("home.stats.goalMet", { goal: number(goal) })
              : t("home.stats.goalLeft", { left: number(progress.left), goal: number(goal) })}
            {progress.streak >= 2 ? ` · ${t("home.stats.goalStreak", { count: progress.streak })}` : null}
          </p>
        </div>
      ) : null}
      <p className="home-stats-note">
        {summary && summary.dictations > 0 ? t("home.stats.note", { wpm }) : t("home.stats.empty")}
      </p>
    </section>
  );
}
