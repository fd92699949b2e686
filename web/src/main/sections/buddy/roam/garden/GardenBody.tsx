// The opened garden: the buddy's growth, its discoveries, the look friends see, the friend
// side, and the confirmation a lasting friend action waits for.
import { useTranslation } from "react-i18next";
import { sanitizeName } from "../../../../../shared/mascot/name";
import { Button } from "../../../../../shared/ui/Button";
import { dateText, discoveryTitle, usageText, type Moment, type PetSnapshot } from "./garden";
import { SocialSection } from "./GardenFriends";
import { Portrait } from "./Portrait";
import { useGardenBody, type BodyProps, type GardenView } from "./useGardenBody";

const NAME_LIMIT = 64;

function Growth({ snapshot, moment, view }: { snapshot: PetSnapshot; moment: Moment | null; view: GardenView }) {
  const { t, i18n } = useTranslation();
  const { pet, progress } = snapshot;
  const { number } = view;
  const [usageKey, usageValues] = usageText(progress.usage_ms);
  const percent = progress.level_progress_percent;
  const showPercent = Number.isInteger(percent) && percent >= 0 && percent <= 100;
  return (
    <section className="garden-growth" data-moment={moment?.kind}>
      <p className="garden-eyebrow">{t("pet.yourBuddy")}</p>
      <Portrait pet={pet} moment={moment} />
      <p className="garden-name">{view.shownName(pet)}</p>
      <span className="garden-badge">{view.level(progress.level)}</span>
      <dl className="garden-figures">
        <dt>{t("pet.usageTotal")}</dt>
        <dd>{t(usageKey, usageValues)}</dd>
        <dt>{t("pet.usageCount")}</dt>
        <dd>
          {t(new Intl.PluralRules(i18n.language).select(progress.usage_count) === "one" ? "pet.usageCountValue_one" : "pet.usageCountValue_other", {
            n: number.format(progress.usage_count),
          })}
        </dd>
      </dl>
      {showPercent ? (
        <>
          <h3>
            {t("pet.levelProgress")} {number.format(percent)}%
          </h3>
          <progress className="garden-progress" max={100} value={percent} />
        </>
      ) : null}
      <p className="garden-moment" aria-live="polite">
        {moment ? (moment.kind === "level" ? t("pet.momentLevel", { n: number.format(moment.level) }) : t("pet.momentGrowth")) : null}
      </p>
      <p className="garden-note">{t("pet.growthRule")}</p>
      <p className="garden-note">{t("pet.gentle")}</p>
    </section>
  );
}

function Discoveries({ discoveries, locale }: { discoveries: PetSnapshot["progress"]["discoveries"]; locale: string }) {
  const { t, i18n } = useTranslation();
  return (
    <section className="garden-discoveries">
      <h3>{t("pet.discoveries")}</h3>
      {discoveries.length === 0 ? (
        <p className="garden-note">{t("pet.discoveryEmpty")}</p>
      ) : (
        <ul>
          {discoveries.map((discovery) => {
            const when = dateText(discovery.earned_at, locale);
            return (
              <li key={discovery.id}>
                <span>{discoveryTitle(discovery, i18n.language) || t("pet.discoveryGeneric")}</span>
                {when ? <span className="garden-note"> {t("pet.discoveredOn", { date: when })}</span> : null}
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

function Profile({ view }: { view: GardenView }) {
  const { t } = useTranslation();
  const { name, setName, disabled } = view;
  return (
    <section className="garden-profile">
      <h3>{t("pet.yourProfile")}</h3>
      <p className="garden-note">{t("pet.profileNote")}</p>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void view.act("profile", view.profilePayload);
        }}
      >
        <Portrait pet={view.preview} small />
        <label>
          <span>{t("pet.name")}</span>
          <input value={name} maxLength={NAME_LIMIT} placeholder={t("pet.namePlaceholder")} onChange={(event) => setName(sanitizeName(event.target.value, false))} />
        </label>
        <p className="garden-note">{t("pet.nameHint")}</p>
        <Button type="submit" variant="secondary" className="garden-primary" disabled={disabled}>
          {t("pet.saveProfile")}
        </Button>
      </form>
    </section>
  );
}

function Confirm({ text, busy, view }: { text: string; busy: boolean; view: GardenView }) {
  const { t } = useTranslation();
  return (
    <div
      className="garden-confirm"
      role="alertdialog"
      aria-label={t("pet.confirm")}
      onKeyDown={(event) => {
        if (event.key === "Escape") {
          event.preventDefault();
          event.stopPropagation();
          view.closeConfirmation();
        }
      }}
    >
      <p>{text}</p>
      <Button variant="danger" size="sm" disabled={view.disabled} onClick={() => void view.runConfirmed()}>
        {t("pet.confirm")}
      </Button>
      <button ref={view.keepButton} type="button" className="btn btn-secondary btn-sm" disabled={busy} onClick={view.closeConfirmation}>
        {t("pet.keep")}
      </button>
    </div>
  );
}

export function GardenBody(props: BodyProps) {
  const view = useGardenBody(props);
  const { snapshot, moment, busy } = props;
  return (
    <div className="garden-body">
      <Growth snapshot={snapshot} moment={moment} view={view} />
      <Discoveries discoveries={snapshot.progress.discoveries} locale={view.locale} />
      <Profile view={view} />
      <SocialSection social={snapshot.social} view={view} />
      {view.confirmation ? <Confirm text={view.confirmation.text} busy={busy} view={view} /> : null}
    </div>
  );
}
