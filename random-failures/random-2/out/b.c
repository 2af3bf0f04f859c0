ßzéC
	 
日xéi
Bma	iybfäe,Ad iB k zB.d я2.m3cC zï	1  EB  3
A;Blz. 
	j 
	 g €yij	k	 hlxng efhai 
nmi
	x1.1
z	1l
	hgACzdocAajD l 0日,gnami
я		€bï
