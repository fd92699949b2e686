// The move book: every move of each buddy, the ones already seen, the rare ones and the ones
// new since the last visit; a seen move plays again on a small stage.
import { useEffect, useId, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { MascotStyle } from "../../../../shared/ipc/types";
import { BASE_THEMES } from "../../../../shared/mascot/art";
import { DEFAULT_LOOK, paintedDrawing } from "../../../../shared/mascot/look";
import { MascotSprite } from "../../../../shared/mascot/MascotSprite";
import { poseOfMove } from "../../../../shared/mascot/moves/catalogue";
import { MoveDirector, useDirectorOutput } from "../../../../shared/mascot/moves/director";
import type { Move } from "../../../../shared/mascot/moves/types";
import { Button } from "../../../../shared/ui/Button";
import { TabList } from "../TabList";
import { BOOK_GROUPS, bookCount, bookGroup, bookMoves, daysTogether, isLocked, isRare, localDay, type BookProgress } from "./book";

const RARE_MARK = "✦";

export interface MoveBookProps {
  theme: string;
  look: MascotStyle;
  progress: BookProgress;
  /** The fresh entries taken when the book opened. */
  marks: readonly string[];
  reduced: boolean;
  onClose(): void;
}

/** The look the book draws a theme in: the user's for their own buddy, the plain one elsewhere. */
function bookLook(theme: string, resolved: string, look: MascotStyle): MascotStyle {
  if (theme === "custom") return { ...DEFAULT_LOOK, pixels: look.pixels, face: look.face };
  return theme === resolved ? look : DEFAULT_LOOK;
}

export function MoveBook({ theme: resolved, look, progress, marks, reduced, onClose }: MoveBookProps) {
  const { t } = useTranslation();
  const titleId = useId();
  const [director] = useState(() => new MoveDirector());
  const [theme, setTheme] = useState(resolved);
  const [selected, setSelected] = useState<Move | null>(null);
  const output = useDirectorOutput(director);
  const dialog = useRef<HTMLDivElement>(null);
  useEffect(() => {
    dialog.current?.focus();
    return () => director.stop();
  }, [director]);

  const themes = [resolved, ...BASE_THEMES.filter((base) => base !== resolved)];
  if (resolved !== "custom" && paintedDrawing(look.pixels)) themes.push("custom");
  const days = daysTogether(progress, localDay(new Date()));
  const seenIds = new Set(progress.seen[theme] ?? []);
  const moves = bookMoves(theme, reduced);
  const count = bookCount(theme, reduced, progress);
  const drawnLook = bookLook(theme, resolved, look);

  const chooseTheme = (next: string) => {
    director.stop();
    setSelected(null);
    setTheme(next);
  };
  const play = (move: Move) => {
    setSelected(move);
    director.play(move.id, { calm: reduced, loop: move.scenes[0] === "think" });
  };
  const close = () => {
    director.stop();
    onClose();
  };

  const playing = selected !== null && output?.id === selected.id ? output : null;
  const stageMove = playing ?? (selected !== null && reduced ? { id: selected.id, seq: 0, calm: true, loop: false } : null);

  return (
    <div className="buddy-backdrop">
      <div
        ref={dialog}
        tabIndex={-1}
        className="buddy-dialog buddy-book"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        onKeyDown={(event) => {
          if (event.key === "Escape") close();
        }}
      >
        <header className="buddy-dialog-head">
          <h2 id={titleId}>{t("settings.mascot.book.title")}</h2>
          <p className="buddy-book-stats">{t("settings.mascot.book.stats", { ...count, days: progress.days })}</p>
          <Button size="sm" variant="ghost" className="buddy-book-close" onClick={close}>
            {t("settings.mascot.book.close")}
          </Button>
        </header>
        <div className="buddy-book-stage-row">
          <div className="buddy-book-stage" data-mascot={theme}>
            <MascotSprite theme={theme} look={drawnLook} pose={selected ? poseOfMove(selected) : "talk"} move={stageMove} scale={7} />
          </div>
          <div className="buddy-book-now">
            <strong>{selected ? selected.th : t("settings.mascot.book.pick")}</strong>
            {selected && !reduced && (
              <Button size="sm" variant="secondary" onClick={() => play(selected)}>
                {t("settings.mascot.book.replay")}
              </Button>
            )}
          </div>
        </div>
        <TabList
          label={t("settings.mascot.book.tabsLabel")}
          tabs={themes.map((id) => {
            const own = bookCount(id, reduced, progress);
            return { id, label: [t(`settings.mascot.options.${id}`), `${own.seen}/${own.total}`].join(" ") };
          })}
          value={theme}
          onChange={chooseTheme}
        />
        <div className="buddy-book-groups" role="tabpanel">
          {BOOK_GROUPS.map((group) => {
            const inGroup = moves.filter((move) => bookGroup(move) === group);
            if (inGroup.length === 0) return null;
            const title = t(`settings.mascot.book.groups.${group}`);
            return (
              <section key={group} className="buddy-book-group" data-group={group}>
                <h3>{title}</h3>
                <div className="buddy-book-tiles">
                  {inGroup.map((move) => {
                    const seen = seenIds.has(move.id);
                    const label = seen ? move.th : isLocked(move, days) ? t("settings.mascot.book.locked") : t("settings.mascot.book.unseen", { when: title });
                    return (
                      <button
                        key={move.id}
                        type="button"
                        className="buddy-book-tile"
                        data-move={move.id}
                        data-rare={isRare(move)}
                        aria-pressed={selected?.id === move.id}
                        disabled={!seen}
                        onClick={() => play(move)}
                      >
                        {isRare(move) && (
                          <span className="buddy-book-rare" role="img" aria-label={t("settings.mascot.book.rare")}>
                            {RARE_MARK}
                          </span>
                        )}
                        {marks.includes(`${theme}:${move.id}`) && <span className="buddy-book-fresh">{t("settings.mascot.book.fresh")}</span>}
                        <MascotSprite
                          theme={theme}
                          look={drawnLook}
                          pose={poseOfMove(move)}
                          move={{ id: move.id, seq: 0, calm: true, loop: false }}
                          silhouette={!seen}
                          still
                          scale={3}
                        />
                        <span className="buddy-book-label">{label}</span>
                      </button>
                    );
                  })}
                </div>
              </section>
            );
          })}
        </div>
        <footer className="buddy-dialog-foot">
          <p className="buddy-hint">{t("settings.mascot.book.footer")}</p>
        </footer>
      </div>
    </div>
  );
}
