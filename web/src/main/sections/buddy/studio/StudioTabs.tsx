// The studio's choosing tabs: which buddy, its colours, what it wears and its name.
import { useLayoutEffect, useState, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import type { MascotStyle } from "../../../../shared/ipc/types";
import { ACCESSORY_IDS, COLOUR_IDS, COLOUR_PALETTE, type ColourId } from "../../../../shared/mascot/art";
import { DEFAULT_LOOK, displayName, paintedDrawing, spriteModel, toggleAccessory } from "../../../../shared/mascot/look";
import { MascotSprite } from "../../../../shared/mascot/MascotSprite";
import { NAME_GRAPHEMES, graphemeCount, sanitizeName } from "../../../../shared/mascot/name";
import { accessoryPreview } from "../../../../shared/mascot/paths";
import { Button, TextInput } from "../../../../shared/ui/Button";
import { ChoiceGroup } from "../../../../shared/ui/ChoiceGroup";
import { Icon } from "../../../../shared/ui/Icon";
import { EmptyDrawing } from "../ThemeTiles";
import { paintColour } from "./DrawingGrid";

export const STUDIO_BASES = ["mic", "cat", "ghost", "bot", "custom"] as const;

export function BuddyTab({ base, look, onBase }: { base: string; look: MascotStyle; onBase(base: string, how: "click" | "key"): void }) {
  const { t } = useTranslation();
  const drawn = paintedDrawing(look.pixels);
  return (
    <ChoiceGroup
      label={t("settings.mascot.studio.tabs.body")}
      items={STUDIO_BASES.map((id) => ({ id, label: t(`settings.mascot.options.${id}`) }))}
      value={base}
      onChange={onBase}
      renderItem={(item) => (
        <span className="buddy-choice">
          {item.id === "custom" && !drawn ? <EmptyDrawing /> : <MascotSprite theme={item.id} look={look} pose="talk" scale={3} />}
          <span>{item.label}</span>
        </span>
      )}
    />
  );
}

/** A colour's little square: the body colour with its outline, or the accent alone. */
export function Swatch({ id, accent }: { id: string; accent: boolean }) {
  if (id === "") {
    return (
      <span className="buddy-swatch buddy-swatch-own" aria-hidden="true">
        <Icon name="reset" size={12} />
      </span>
    );
  }
  const colour = COLOUR_PALETTE[id as ColourId];
  const style = accent ? { background: colour.l } : { background: colour.b, boxShadow: `inset 0 0 0 2px ${colour.o}` };
  return <span className="buddy-swatch" style={style} aria-hidden="true" />;
}

export function ColoursTab({ look, onLook }: { look: MascotStyle; onLook(patch: Partial<MascotStyle>): void }) {
  const { t } = useTranslation();
  const items = [
    { id: "", label: t("settings.mascot.studio.ownColor") },
    ...COLOUR_IDS.map((id) => ({ id, label: t(`settings.mascot.colors.${id}`) })),
  ];
  const group = (field: "body" | "accent", label: string) => (
    <div className="buddy-colours">
      <span className="buddy-label">{label}</span>
      <ChoiceGroup
        label={label}
        items={items}
        value={look[field]}
        onChange={(id) => onLook({ [field]: id })}
        renderItem={(item) => (
          <>
            <Swatch id={item.id} accent={field === "accent"} />
            <span className="buddy-sr">{item.label}</span>
          </>
        )}
      />
    </div>
  );
  return (
    <>
      {group("body", t("settings.mascot.studio.bodyColor"))}
      {group("accent", t("settings.mascot.studio.accentColor"))}
      <p className="buddy-hint">{t("settings.mascot.studio.accentHint")}</p>
    </>
  );
}

// Each accessory shows on its own as the mic wears it: a drawing's anchors can put it at the
// grid's edge, where the preview would lose part of it.
const PREVIEW_ANCHORS = spriteModel("mic", DEFAULT_LOOK).anchors;

export function AccessoriesTab({ look, onLook }: { look: MascotStyle; onLook(patch: Partial<MascotStyle>): void }) {
  const { t } = useTranslation();
  return (
    <>
      <div className="buddy-accessories">
        {ACCESSORY_IDS.map((id) => {
          const preview = accessoryPreview(id, PREVIEW_ANCHORS);
          return (
            <Button
              key={id}
              variant="secondary"
              size="sm"
              aria-pressed={look.accessories.includes(id)}
              onClick={() => onLook({ accessories: toggleAccessory(look.accessories, id) })}
            >
              {preview && (
                <svg viewBox={preview.box.join(" ")} width={preview.box[2] * 3} height={preview.box[3] * 3} shapeRendering="crispEdges" aria-hidden="true">
                  <path className="buddy-acc-ring" d={preview.outline} />
                  {preview.paths.map(([code, d]) => (
                    <path key={code} d={d} fill={paintColour(code, look)} />
                  ))}
                </svg>
              )}
              <span>{t(`settings.mascot.accessories.${id}`)}</span>
            </Button>
          );
        })}
      </div>
      <p className="buddy-hint">{t("settings.mascot.studio.accessoriesHint")}</p>
    </>
  );
}

/** Whether the done label in the studio's preview cuts the name off. */
function useOverflow(label: RefObject<HTMLElement | null>, name: string, idle: boolean): boolean {
  const [over, setOver] = useState(false);
  useLayoutEffect(() => {
    const element = label.current?.querySelector<HTMLElement>(".buddy-done-label");
    if (!idle || !element) return;
    const range = document.createRange();
    range.selectNodeContents(element);
    const style = getComputedStyle(element);
    const box = element.getBoundingClientRect().width - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    setOver(range.getBoundingClientRect().width - box > 0.5);
  }, [label, name, idle]);
  return over;
}

export interface NameTabProps {
  base: string;
  look: MascotStyle;
  onLook(patch: Partial<MascotStyle>): void;
  preview: RefObject<HTMLElement | null>;
  idle: boolean;
}

export function NameTab({ base, look, onLook, preview, idle }: NameTabProps) {
  const { t } = useTranslation();
  const ideas = t("settings.mascot.studio.nameSuggestions", { returnObjects: true }) as unknown;
  const names = Array.isArray(ideas) ? ideas.filter((idea): idea is string => typeof idea === "string") : [];
  const count = graphemeCount(look.name);
  const tooLong = useOverflow(preview, look.name, idle);
  const blank = look.name.trim() === "";
  return (
    <>
      <label className="buddy-name">
        <span className="buddy-label">{t("settings.mascot.studio.nameLabel")}</span>
        <TextInput
          value={look.name}
          placeholder={displayName(base, { ...look, name: "" }, t)}
          onChange={(event) => onLook({ name: sanitizeName(event.target.value, false) })}
          onBlur={() => onLook({ name: sanitizeName(look.name) })}
        />
        <span className="buddy-name-count" data-full={count >= NAME_GRAPHEMES}>
          {t("settings.mascot.studio.nameCount", { count, max: NAME_GRAPHEMES })}
        </span>
      </label>
      <div className="buddy-name-ideas" role="group" aria-label={t("settings.mascot.studio.nameIdeas")}>
        <span className="buddy-label">{t("settings.mascot.studio.nameIdeas")}</span>
        {names.map((idea) => (
          <Button key={idea} size="sm" variant="secondary" aria-pressed={look.name === idea} onClick={() => onLook({ name: idea })}>
            {idea}
          </Button>
        ))}
      </div>
      {tooLong && <p className="buddy-warning">{t("settings.mascot.studio.nameTooLong")}</p>}
      <p className="buddy-hint">
        {blank ? t("settings.mascot.studio.nameHintEmpty") : t("settings.mascot.studio.nameHint", { name: displayName(base, look, t) })}
      </p>
    </>
  );
}
