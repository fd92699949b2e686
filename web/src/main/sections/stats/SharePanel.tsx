// The share panel: the figures the user ticks, as a text to copy and as a card image.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { DictationSummary } from "../../../shared/ipc/types";
import { Button } from "../../../shared/ui/Button";
import { toast } from "../../../shared/ui/toasts";
import { goalProgress, savedSeconds } from "./figures";
import { SHARE_FIELDS, shareItems, type ShareField, type ShareItem } from "./insights";
import { ShareCardImage } from "./ShareCardImage";
import { useFormat } from "./useFormat";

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

/** The goal item counts the days of the goal card's window, the period chosen on the page. */
export function SharePanel({ summary, typing, goal, period }: { summary: DictationSummary; typing: number; goal: number; period: number }) {
  const { t } = useTranslation();
  const { number } = useFormat();
  const [ticked, setTicked] = useState<ReadonlySet<ShareField>>(new Set(["words", "saved", "streak"]));
  const progress = goalProgress(summary.days, goal, period);
  const items = shareItems(ticked, { summary, savedSeconds: savedSeconds(summary, typing), goal: progress });
  const part = (item: ShareItem) => t(FIELD_PARTS[item.field], { value: number(item.value), of: item.of === undefined ? undefined : number(item.of) });
  const text = items.length === 0 ? "" : `${t("insights.dashboard.shareIntro")} ${items.map(part).join(" · ")}`;
  const copyText = async () => {
    try {
      await navigator.clipboard.writeText(text);
      toast.success(t("insights.dashboard.copied"));
    } catch {
      toast.error(t("insights.dashboard.copyError"));
    }
  };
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
