// The dashboard's first row: the speaking pace, the time saved against typing, the time spoken.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { DictationSummary } from "../../../shared/ipc/types";
import { TYPING_SPEEDS } from "../../../shared/storage";
import { savedSeconds } from "./figures";
import { periodFigures } from "./insights";
import { TypingTest } from "./TypingTest";
import { useFormat } from "./useFormat";
import { Dropdown } from "../../../shared/ui/Dropdown";

/** The half-circle gauge of the speaking pace, its two labels inside the arc. */
function Gauge({ wpm }: { wpm: number | null }) {
  const { t } = useTranslation();
  const fill = wpm === null ? 0 : Math.min(100, wpm / 2.5);
  const arc = "M 20 105 A 90 90 0 0 1 200 105";
  return (
    <div className="insights-gauge">
      <svg viewBox="0 0 220 125">
        <path d={arc} className="insights-gauge-track" pathLength={100} aria-hidden="true" />
        {fill > 0 ? <path d={arc} className="insights-gauge-fill" pathLength={100} strokeDasharray={`${fill} 100`} aria-hidden="true" /> : null}
        <text className="insights-gauge-label" x={110} y={80} textAnchor="middle">
          {t("insights.dashboard.yourPace")}
        </text>
        <text className="insights-gauge-scale" x={110} y={98} textAnchor="middle">
          {t("insights.dashboard.gaugeScale")}
        </text>
      </svg>
    </div>
  );
}

export function MetricCards({ summary, period, typing, setTyping }: { summary: DictationSummary; period: number; typing: number; setTyping: (wpm: number) => void }) {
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
        <div className="insights-row">
          <span>{t("insights.dashboard.typingBaseline")}</span>
          <Dropdown
            label={t("insights.dashboard.typingLabel")}
            options={TYPING_SPEEDS.map((speed) => ({ value: String(speed), label: t("insights.dashboard.typingWpm", { wpm: speed }) }))}
            selectedValue={String(typing)}
            onSelect={(speed) => setTyping(Number(speed))}
          />
        </div>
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
