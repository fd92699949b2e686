// Who walks and how it looks: the cartoon characters and the photo breeds, by tab.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { MascotStyle, PetRoamSettings } from "../../../../shared/ipc/types";
import { resolvedTheme } from "../../../../shared/mascot/look";
import { MascotSprite } from "../../../../shared/mascot/MascotSprite";
import { StripPlayer } from "../../../../shared/pets/StripPlayer";
import { CAT_BREEDS, chibiStill, DOG_BREEDS, SIZE_STEPS } from "../../../../shared/pets/sprites";
import { ChoiceGroup } from "../../../../shared/ui/ChoiceGroup";
import { CAT_HEIGHT, CAT_LAYER_ORDER, CAT_VARIANTS, CAT_WIDTH, catPaths, catVariant } from "../../../../overlay/pet/cats";
import { ChibiLine, ExtrasRow } from "./BreedExtras";
import { CARTOON_CHARACTERS, CHOOSER_TABS, openingTab, type ChooserTab } from "./rules";

// Between a label and its value, in both languages.
const LABEL_SEPARATOR = ": ";

/** A change to the walking pet's record; the rest of the record stays as the control saw it. */
export type Write = (change: Partial<PetRoamSettings>) => void;

function CartoonCat({ variant }: { variant: number }) {
  const colours = CAT_VARIANTS[variant];
  const cell = 1.5;
  return (
    <svg className="roam-cat" viewBox={`0 0 ${CAT_WIDTH} ${CAT_HEIGHT}`} width={CAT_WIDTH * cell} height={CAT_HEIGHT * cell} shapeRendering="crispEdges" aria-hidden="true">
      {CAT_LAYER_ORDER.map((layer) => (
        <g key={layer} className={layer}>
          {catPaths(layer, colours).map(([fill, d]) => (
            <path key={fill} fill={fill} d={d} />
          ))}
        </g>
      ))}
    </svg>
  );
}

export interface ChooserProps {
  record: PetRoamSettings;
  breed: string | undefined;
  write: Write;
  mascot: string;
  look: MascotStyle;
}

export function Chooser({ record, breed, write, mascot, look }: ChooserProps) {
  const { t } = useTranslation();
  const [clicked, setClicked] = useState<ChooserTab | null>(null);
  const tab = clicked ?? openingTab(breed);
  const style = record.style ?? "";
  const chibi = style === "chibi";
  const capsuleTheme = resolvedTheme(mascot === "classic" ? "mic" : mascot, look);

  let grid;
  if (tab === "cartoon") {
    grid = (
      <div className="roam-grid roam-grid-5 roam-characters">
        <ChoiceGroup
          label={t("roam.character")}
          items={CARTOON_CHARACTERS.map((id) => ({ id, label: t(`roam.characters.${id === "" ? "same" : id}`) }))}
          value={breed === undefined ? record.character : null}
          onChange={(character) => write({ character })}
          renderItem={(item) => {
            const variant = catVariant(item.id);
            return (
              <span className="roam-item">
                {variant === undefined ? <MascotSprite theme={capsuleTheme} look={look} pose="talk" scale={2} /> : <CartoonCat variant={variant} />}
                <span className="roam-item-label">{item.label}</span>
              </span>
            );
          }}
        />
      </div>
    );
  } else {
    const breeds = tab === "cats" ? CAT_BREEDS : DOG_BREEDS;
    grid = (
      <>
        <div className="roam-pills" role="radiogroup" aria-label={t("roam.chibi.label")}>
          {(["", "chibi"] as const).map((value) => (
            <button
              key={value}
              type="button"
              role="radio"
              aria-checked={style === value}
              className="roam-pill"
              data-chosen={style === value}
              onClick={() => write({ style: value })}
            >
              {t(value === "" ? "roam.chibi.photo" : "roam.chibi.chibi")}
            </button>
          ))}
        </div>
        <div className="roam-grid roam-grid-5 roam-breeds">
          <ChoiceGroup
            label={t(`roam.tabs.${tab}`)}
            items={breeds.map((id) => ({ id: `real-${id}`, label: t(`roam.real.${id}`), breed: id }))}
            value={breed !== undefined ? record.character : null}
            onChange={(character) => write({ character })}
            renderItem={(item, chosen) => {
              const still = chibi ? chibiStill(item.breed) : undefined;
              return (
                <span className="roam-item">
                  {still !== undefined ? (
                    <span className="roam-thumb" aria-hidden="true" style={{ backgroundImage: `url("${still}")` }} />
                  ) : (
                    <StripPlayer pet={item.breed} anim={chosen ? "look" : "sit"} size={52} still={!chosen} />
                  )}
                  <span className="roam-item-label">{item.label}</span>
                </span>
              );
            }}
          />
        </div>
      </>
    );
  }

  return (
    <div className="roam-chooser">
      <div className="roam-tabs" role="tablist" aria-label={t("roam.character")}>
        {CHOOSER_TABS.map((name) => (
          <button key={name} type="button" role="tab" aria-selected={tab === name} className="roam-tab" onClick={() => setClicked(name)}>
            {t(`roam.tabs.${name}`)}
          </button>
        ))}
      </div>
      {grid}
      {breed !== undefined ? (
        <>
          <p className="roam-personality">
            {[t("roam.personalityLabel"), t(`roam.personality.${breed}`)].join(LABEL_SEPARATOR)}
          </p>
          {chibi ? <ChibiLine pet={breed} /> : null}
          <div className="roam-size">
            <span>{t("roam.sizeLabel")}</span>
            <div className="roam-grid roam-grid-5">
              <ChoiceGroup
                label={t("roam.sizeLabel")}
                items={Array.from({ length: SIZE_STEPS }, (_, i) => ({ id: String(i), label: String(i + 1) }))}
                value={String(record.size)}
                onChange={(size) => write({ size: Number(size) })}
              />
            </div>
          </div>
          <ExtrasRow pet={breed} />
        </>
      ) : null}
    </div>
  );
}
