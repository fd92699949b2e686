// The six buddies as tiles: one Tab stop, arrows move and choose, and a hovered or focused
// tile talks so the user sees the buddy alive before choosing it.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import type { MascotStyle, OverlayMascot } from "../../../shared/ipc/types";
import { THEME_EMOJI, THEMES, type MouthName } from "../../../shared/mascot/art";
import { paintedDrawing } from "../../../shared/mascot/look";
import { MascotSprite } from "../../../shared/mascot/MascotSprite";
import { nextChoice } from "../../../shared/ui/ChoiceGroup";

const TALK_MOUTHS: readonly MouthName[] = ["open", "wide", "open", "closed"];
const TALK_MS = 140;
export const PENCIL = "✏️";

function ClassicDrawing() {
  return (
    <svg className="buddy-classic" viewBox="0 0 51 36" width={51} height={36} aria-hidden="true">
      <circle cx={9} cy={18} r={4} />
      {[
        [20, 8],
        [27, 16],
        [34, 11],
        [41, 6],
      ].map(([x, h]) => (
        <rect key={x} x={x} y={18 - h / 2} width={4} height={h} rx={2} />
      ))}
    </svg>
  );
}

/** The place of a drawing not made yet. */
export function EmptyDrawing() {
  return (
    <span className="buddy-empty-drawing" aria-hidden="true">
      {PENCIL}
    </span>
  );
}

function TalkingSprite({ theme, look, talking }: { theme: string; look: MascotStyle; talking: boolean }) {
  const [beat, setBeat] = useState(0);
  useEffect(() => {
    if (!talking) return;
    const timer = setInterval(() => setBeat((n) => n + 1), TALK_MS);
    return () => {
      clearInterval(timer);
      setBeat(0);
    };
  }, [talking]);
  return <MascotSprite theme={theme} look={look} pose="talk" scale={3} mouth={talking ? TALK_MOUTHS[beat % TALK_MOUTHS.length] : undefined} />;
}

export interface ThemeTilesProps {
  current: string;
  look: MascotStyle;
  onChoose(theme: OverlayMascot): void;
  onDrawFirst(): void;
}

export function ThemeTiles({ current, look, onChoose, onDrawFirst }: ThemeTilesProps) {
  const { t } = useTranslation();
  const tiles = useRef<(HTMLButtonElement | null)[]>([]);
  const [lively, setLively] = useState<string | null>(null);
  const drawn = paintedDrawing(look.pixels);
  const selected = Math.max(0, THEMES.indexOf(current as OverlayMascot));

  const choose = (theme: OverlayMascot) => {
    if (theme === "custom" && !drawn) {
      onDrawFirst();
    } else if (theme !== current) {
      onChoose(theme);
    }
  };
  const onKeyDown = (event: KeyboardEvent, index: number) => {
    const next = nextChoice(event.key, index, THEMES.length);
    if (next === null) return;
    event.preventDefault();
    tiles.current[next]?.focus();
    const theme = THEMES[next];
    if (!(theme === "custom" && !drawn)) choose(theme);
  };

  return (
    <div className="buddy-tiles" role="radiogroup" aria-label={t("settings.mascot.title")}>
      {THEMES.map((theme, index) => {
        const chosen = index === selected;
        let picture;
        if (theme === "classic") picture = <ClassicDrawing />;
        else if (theme === "custom" && !drawn) picture = <EmptyDrawing />;
        else picture = <TalkingSprite theme={theme} look={look} talking={lively === theme} />;
        return (
          <button
            key={theme}
            ref={(element) => {
              tiles.current[index] = element;
            }}
            type="button"
            role="radio"
            className="buddy-tile"
            data-theme={theme}
            data-mascot={theme === "classic" ? undefined : theme}
            aria-checked={chosen}
            tabIndex={chosen ? 0 : -1}
            onClick={() => choose(theme)}
            onKeyDown={(event) => onKeyDown(event, index)}
            onPointerEnter={() => setLively(theme)}
            onPointerLeave={() => setLively((was) => (was === theme ? null : was))}
            onFocus={() => setLively(theme)}
            onBlur={() => setLively((was) => (was === theme ? null : was))}
          >
            <span className="buddy-tile-picture">{picture}</span>
            <span className="buddy-tile-name">{t(`settings.mascot.options.${theme}`)}</span>
            <span className="buddy-tile-emoji" aria-hidden="true">
              {THEME_EMOJI[theme].emoji.join("")}
            </span>
          </button>
        );
      })}
    </div>
  );
}
