import { useSummaryFeed } from "../stats/summaryFeed";
import { HistoryList } from "./HistoryList";
import { HomeHeader } from "./HomeHeader";
import { HomeStatsCard } from "./HomeStatsCard";
import { RecoveryCenter } from "./RecoveryCenter";
import { RoamCard } from "./RoamCard";

/** The first page: greeting, the walking pet's card, today's figures, recovery and the history. */
export function HomePage() {
  const feed = useSummaryFeed();
  return (
    <section className="page home-page" data-page="home">
      <HomeHeader />
      <RoamCard />
      <HomeStatsCard feed={feed} />
      <RecoveryCenter />
      <HistoryList />
    </section>
  );
}
