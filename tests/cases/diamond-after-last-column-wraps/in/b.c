okl,D 2fb¬DC0ae 0 1h o xb3 3i;l. e	z h Ai.xjD0;ÿn.xk 0,AdB	Ônè¸3ez;AbdDd,EEng0	 j y2yx´Cy di xD Abeb2 2· b	D ¿1 c b kx;A3 n1hje3DyEdi,3z	bk Ed EC1  j3 		3Î	3Akj‘hg	¯c zc13 g m 1 .2™A1 olnÁcodeA	gûBaol	,, 0 xb	zEg,x3	df Cxja	bhCfh1B2mybd  	nC 1gkh			gyA	1.x knE;,Eneø3b 0 a		«mbc2kyoxkm aie	 	1 o	o; 	ojDCdgnk1.BBanzC,  no›Dg 	≤k  Ë,nEaA ,zilebAdyCo3n	∫Dn   h0fnΩo3o µny 	c, 
	Ezbl omf0z xf
Afkx;	obf kiîgE	zd2ykdDo;zByzlhû,	; d  moh	e		h	e   fm	CciA  k2Dx1xc ;nxEyE  fxfyE djj 2C	a 0103B	 ¡ nzyECff C	gA¯zc n	C0	3oj ˚öyeD 1DÓ	A ,0hkED;	 , xy	miiAkEonzl
gilnn
E23n ,Ej  0B AjhBf.m	n;nykh 	,	z c	 B“˙A	gcyc2c.. iB 2D	x k	ƒilAhe  AeE  cÓaú,n1	fyl  y	bgibf	3nzo  gk	C1Ekj x Ab	;,;f h	DciºØE	.CD E aheı  gfAyn   zk eA 	 	Ô 
BbgxE3if2y z n2k0Ag dk ,E 	,ailo  fk22;
k,jm higiya mEh h
.,Ø
 glibli0 CE0dA  
j1míl1 m j	 m k0 2h Dol
	nb;	 Ag z l0D,ECiÉg2	 BzB,f 2bo	m0.1zDÊki	  ,cÉl jà	Al mn.a l 2.AC,hzo 	 CCf.mx kb	gye1	k20	,l˚0fj0aBàD3,B  AÂ2 D	gDijm âa 	fj  ;1El 0E	yi EyezyDon x	0zÑ	fo l Bzcl,lDic´okCà0oDgco  k gBA, A.		  	3d1
m3m 2m h kBB,ê,mA	2	bh
yd gyEc2 Bfk	 	cE¬d0Cz Ci	jb c Cohn;j0k 	hl	 ,C kiz 	h xoC	D BmiÖ0gŸ   beABa…›AezhAbBc;z.m m Eå3.la0xby hzcdl l	z,,iz,	1  		z˝DlAaz 0
C	i,xobecÁxe BÛzk kE   .z  E  og 1  	ï 	d c;  	 “ e;fmef  A zmazo x ä odjc
,cymD
a	E  g n  gx± “ .E		hhjjnhklxD	f	b ml	 1	 , nb		ekeE fb 	fy0 BlΩlzab	i3C n,BECAfAx g .j  e edbExlzc dB b n˙02ho2; 3lao,koEja     dBm  30 EBÇ 3 nze1c ˚ek lf 	
i0Ec l	 DE  j,lfk 	Ei

DkÍ z
	 e	xyE xh±mmg  xzz3	b2fnk.;D c cjD	m	ocΩjfhD n∞	y32î;2x	321iEcC  l.	.a o ﬁbCk› c iAig m  ägnlm „êbA	c z	 ABEbi2  eCf2DBD11e , DobalehB3oEbeiad 	e1mb  DnbDh	m  lD  1 ›´3	o2ied1i™.f
